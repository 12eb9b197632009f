#include "platform/audio/PulseAudioRecorder.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <mutex>

namespace lc {

// The main loop of the recording thread, reachable from stop() to wake it.
struct PulseAudioRecorder::Loop {
    std::mutex mutex;
    pa_mainloop* mainloop = nullptr;
    std::atomic<bool> stopping{false};
};

PulseAudioRecorder::PulseAudioRecorder() = default;

PulseAudioRecorder::~PulseAudioRecorder()
{
    stop();
}

void PulseAudioRecorder::start(const QString& source, Format format, Handler handler)
{
    if (thread_.joinable())
        return;
    loop_ = std::make_shared<Loop>();
    thread_ = std::thread([this, source, format, handler = std::move(handler)] { run(source, format, handler); });
}

void PulseAudioRecorder::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(loop_->mutex);
        loop_->stopping = true;
        if (loop_->mainloop)
            pa_mainloop_wakeup(loop_->mainloop);
    }
    thread_.join();
}

namespace {

struct Recording {
    PulseAudioRecorder::Handler handler;
    bool failed = false;
};

void onRead(pa_stream* stream, size_t, void* userdata)
{
    auto* recording = static_cast<Recording*>(userdata);
    const void* data = nullptr;
    size_t size = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &size) < 0)
            return;
        if (size == 0)
            return;
        // A hole in the recording (data null) is silence for the board.
        QByteArray bytes = data ? QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size))
                                : QByteArray(static_cast<qsizetype>(size), '\0');
        pa_stream_drop(stream);
        recording->handler(bytes);
    }
}

void onStreamState(pa_stream* stream, void* userdata)
{
    auto* recording = static_cast<Recording*>(userdata);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
        recording->failed = true;
}

} // namespace

void PulseAudioRecorder::run(QString source, Format format, Handler handler)
{
    pa_mainloop* mainloop = pa_mainloop_new();
    {
        std::lock_guard lock(loop_->mutex);
        loop_->mainloop = mainloop;
    }
    Recording recording{std::move(handler)};
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    {
        // The client library sets a umask of its own for a moment; files made meanwhile must not get it.
        std::lock_guard umask(PrivateFiles::umaskLock());
        context = pa_context_new(pa_mainloop_get_api(mainloop), "Lumacaster2");
        if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            LC_LOG_ERROR("[PulseAudioRecorder] no sound server: {}", pa_strerror(pa_context_errno(context)));
            pa_context_unref(context);
            context = nullptr;
        }
    }
    bool connected = false;
    while (context && !loop_->stopping) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY && !stream) {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(format.sampleRate),
                                      static_cast<uint8_t>(format.channels)};
            stream = pa_stream_new(context, "Lumacaster2 cast sound", &spec, nullptr);
            if (!stream)
                break;
            pa_stream_set_read_callback(stream, onRead, &recording);
            pa_stream_set_state_callback(stream, onStreamState, &recording);
            // About 20 ms a piece: the board hears the sound with little delay.
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<uint32_t>(-1);
            attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
            const QByteArray device = source.toUtf8();
            if (pa_stream_connect_record(stream, device.isEmpty() ? nullptr : device.constData(), &attributes,
                                         PA_STREAM_ADJUST_LATENCY)
                < 0) {
                LC_LOG_ERROR("[PulseAudioRecorder] cannot record {}: {}", source, pa_strerror(pa_context_errno(context)));
                break;
            }
            connected = true;
            LC_LOG_INFO("[PulseAudioRecorder] recording {} as s16le, {} Hz, {} channel(s)", source, format.sampleRate,
                        format.channels);
        }
        if (!PA_CONTEXT_IS_GOOD(state) || recording.failed) {
            LC_LOG_WARN("[PulseAudioRecorder] the recording of {} ended", source);
            break;
        }
        if (pa_mainloop_iterate(mainloop, 1, nullptr) < 0)
            break;
    }
    if (stream) {
        if (connected)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    {
        std::lock_guard lock(loop_->mutex);
        loop_->mainloop = nullptr;
    }
    pa_mainloop_free(mainloop);
}

} // namespace lc
