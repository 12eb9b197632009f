#include "platform/audio/PulseAudioPlayer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>

namespace lc {
namespace {

constexpr std::chrono::milliseconds kStartLimit{3000};

// A main loop on the calling thread with a context connected to the sound server. The client library
// borrows the process umask until the connection is settled, so the lock is held until then.
class PulseSession {
public:
    PulseSession(const char* clientName, const std::atomic<bool>& stopping) : loop_(pa_mainloop_new())
    {
        std::lock_guard umask(PrivateFiles::umaskLock());
        context_ = pa_context_new(pa_mainloop_get_api(loop_), clientName);
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (!stopping && std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || !iterate(50))
                return;
        }
    }
    ~PulseSession()
    {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_mainloop_free(loop_);
    }
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool ready() const { return ready_; }
    bool good() const { return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }
    pa_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    QString error() const
    {
        return QString::fromUtf8(context_ ? pa_strerror(pa_context_errno(context_)) : "no sound server context");
    }
    // One pass of the loop, waiting at most `timeoutMs` (or until woken).
    bool iterate(int timeoutMs)
    {
        if (pa_mainloop_prepare(loop_, timeoutMs * 1000) < 0 || pa_mainloop_poll(loop_) < 0)
            return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

private:
    pa_mainloop* loop_;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

} // namespace

struct PulseAudioPlayer::Loop {
    struct Block {
        std::vector<float> samples;
        std::function<void()> done;
    };

    std::mutex mutex;
    pa_mainloop* mainloop = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<bool> playing{false};
    std::deque<Block> blocks;
    size_t writtenOfFront = 0; // bytes of the front block already given to the server
    QString sink;

    void wake()
    {
        std::lock_guard lock(mutex);
        if (mainloop)
            pa_mainloop_wakeup(mainloop);
    }

    // Gives the server as much of the queued sound as it asks for; completions run outside the lock.
    void fill(pa_stream* stream)
    {
        size_t writable = pa_stream_writable_size(stream);
        while (writable > 0 && writable != static_cast<size_t>(-1)) {
            std::function<void()> done;
            {
                std::lock_guard lock(mutex);
                if (blocks.empty())
                    return;
                Block& front = blocks.front();
                const auto* bytes = reinterpret_cast<const char*>(front.samples.data());
                const size_t total = front.samples.size() * sizeof(float);
                const size_t chunk = std::min(writable, total - writtenOfFront);
                if (chunk > 0 && pa_stream_write(stream, bytes + writtenOfFront, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    return;
                writtenOfFront += chunk;
                writable -= chunk;
                if (writtenOfFront < total)
                    continue;
                done = std::move(front.done);
                blocks.pop_front();
                writtenOfFront = 0;
            }
            if (done)
                done();
        }
    }
};

PulseAudioPlayer::PulseAudioPlayer() = default;

PulseAudioPlayer::~PulseAudioPlayer()
{
    stop();
}

bool PulseAudioPlayer::start(const QString& sinkName, Format format, QString* error)
{
    stop();
    auto loop = std::make_shared<Loop>();
    auto started = std::make_shared<std::promise<QString>>();
    std::future<QString> outcome = started->get_future();
    thread_ = std::thread([loop, started, sinkName, format] {
        PulseSession session("Lumacaster2", loop->stopping);
        if (!session.ready()) {
            started->set_value(QStringLiteral("no sound server: ") + session.error());
            return;
        }
        {
            std::lock_guard lock(loop->mutex);
            loop->mainloop = session.loop();
        }
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(format.sampleRate),
                                  static_cast<uint8_t>(format.channels)};
        pa_stream* stream = pa_stream_new(session.context(), "Lumacaster2 board microphone", &spec, nullptr);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &spec));
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(-1);
        const QByteArray device = sinkName.toUtf8();
        bool told = false;
        if (!stream
            || pa_stream_connect_playback(stream, device.isEmpty() ? nullptr : device.constData(), &attributes,
                                          PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
                   < 0) {
            started->set_value(QStringLiteral("cannot play: ") + session.error());
            told = true;
        }
        // Wakes the loop whenever the server wants more.
        if (stream)
            pa_stream_set_write_callback(stream, [](pa_stream*, size_t, void*) {}, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (!told || loop->playing) {
            if (loop->stopping)
                break;
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (!told && state == PA_STREAM_READY) {
                const char* name = pa_stream_get_device_name(stream);
                {
                    std::lock_guard lock(loop->mutex);
                    loop->sink = QString::fromUtf8(name ? name : "");
                }
                loop->playing = true;
                started->set_value({});
                told = true;
            }
            if (!PA_STREAM_IS_GOOD(state) || !session.good()) {
                if (!told)
                    started->set_value(QStringLiteral("the stream failed: ") + session.error());
                else
                    LC_LOG_WARN("[PulseAudioPlayer] the stream into {} ended: {}", loop->sink, session.error());
                told = true;
                break;
            }
            if (!told && std::chrono::steady_clock::now() > deadline) {
                started->set_value(QStringLiteral("the stream did not start in time"));
                told = true;
                break;
            }
            if (loop->playing)
                loop->fill(stream);
            if (!session.iterate(100))
                break;
        }
        if (!told)
            started->set_value(QStringLiteral("stopped"));
        loop->playing = false;
        {
            std::lock_guard lock(loop->mutex);
            loop->mainloop = nullptr;
            loop->blocks.clear();
        }
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
    });
    loop_ = loop;
    const QString failure = outcome.get();
    if (!failure.isEmpty()) {
        stop();
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

void PulseAudioPlayer::stop()
{
    if (!thread_.joinable())
        return;
    loop_->stopping = true;
    loop_->wake();
    thread_.join();
    loop_.reset();
}

bool PulseAudioPlayer::isPlaying() const
{
    return loop_ && loop_->playing;
}

QString PulseAudioPlayer::sinkName() const
{
    if (!loop_)
        return {};
    std::lock_guard lock(loop_->mutex);
    return loop_->sink;
}

void PulseAudioPlayer::schedule(std::vector<float> samples, std::function<void()> done)
{
    if (!isPlaying() || samples.empty())
        return;
    {
        std::lock_guard lock(loop_->mutex);
        loop_->blocks.push_back({std::move(samples), std::move(done)});
    }
    loop_->wake();
}

struct AudioDeviceWatcher::Loop {
    std::mutex mutex;
    pa_mainloop* mainloop = nullptr;
    std::atomic<bool> stopping{false};
    Changed changed;
};

AudioDeviceWatcher::AudioDeviceWatcher() = default;

AudioDeviceWatcher::~AudioDeviceWatcher()
{
    stop();
}

bool AudioDeviceWatcher::start(Changed changed)
{
    if (thread_.joinable())
        return true;
    auto loop = std::make_shared<Loop>();
    loop->changed = std::move(changed);
    auto started = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = started->get_future();
    thread_ = std::thread([loop, started] {
        PulseSession session("Lumacaster2 device watch", loop->stopping);
        if (!session.ready()) {
            started->set_value(false);
            return;
        }
        {
            std::lock_guard lock(loop->mutex);
            loop->mainloop = session.loop();
        }
        pa_context_set_subscribe_callback(
            session.context(),
            [](pa_context*, pa_subscription_event_type_t event, uint32_t, void* data) {
                const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                const auto kind = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                // Outputs and inputs that come or go, and the server's defaults; not volume or state changes.
                const bool device = (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE)
                                    && kind != PA_SUBSCRIPTION_EVENT_CHANGE;
                if (device || facility == PA_SUBSCRIPTION_EVENT_SERVER)
                    static_cast<Loop*>(data)->changed();
            },
            loop.get());
        pa_operation* subscription = pa_context_subscribe(
            session.context(),
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr);
        if (subscription)
            pa_operation_unref(subscription);
        started->set_value(subscription != nullptr);
        while (subscription && !loop->stopping && session.good()) {
            if (!session.iterate(200))
                break;
        }
        std::lock_guard lock(loop->mutex);
        loop->mainloop = nullptr;
    });
    loop_ = loop;
    if (!outcome.get()) {
        stop();
        return false;
    }
    return true;
}

void AudioDeviceWatcher::stop()
{
    if (!thread_.joinable())
        return;
    loop_->stopping = true;
    {
        std::lock_guard lock(loop_->mutex);
        if (loop_->mainloop)
            pa_mainloop_wakeup(loop_->mainloop);
    }
    thread_.join();
    loop_.reset();
}

} // namespace lc
