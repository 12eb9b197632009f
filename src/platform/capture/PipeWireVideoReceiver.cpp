#include "platform/capture/PipeWireVideoReceiver.h"

#include "platform/capture/FrameConverter.h"
#include "platform/foundation/Log.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/raw-utils.h>

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace lc {
namespace {

void initPipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

struct PipeWireVideoReceiver::Impl {
    FrameHandler onFrame;
    ErrorHandler onError;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    pw_registry* registry = nullptr;
    spa_hook streamListener {};
    spa_hook coreListener {};
    spa_hook registryListener {};
    quint32 nodeId = 0;
    spa_video_info_raw format {}; // written and read on the loop's thread
    bool streaming = false;
    bool reportedEnd = false;
    mutable std::mutex sizeMutex;
    QSize negotiatedSize;

    std::mutex outputMutex;
    int outWidth = 0;
    int outHeight = 0;
    PixelFormat outFormat = PixelFormat::NV12;
    bool fitted = true;
    FrameConverter converter; // used on the loop's thread only

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<Impl*>(data);
        if (!param || id != SPA_PARAM_Format)
            return;
        spa_video_info_raw info {};
        if (spa_format_video_raw_parse(param, &info) >= 0) {
            self->format = info;
            std::lock_guard lock(self->sizeMutex);
            self->negotiatedSize = QSize(static_cast<int>(info.size.width), static_cast<int>(info.size.height));
        }
    }

    // On the loop's thread; the first end is the one reported.
    void reportEnd(const QString& why)
    {
        if (reportedEnd)
            return;
        reportedEnd = true;
        LC_LOG_INFO("[Capture] PipeWire node {}: {}", nodeId, why);
        if (onError)
            onError({2, why, CaptureError::Reason::endedByDesktop});
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* self = static_cast<Impl*>(data);
        if (state == PW_STREAM_STATE_STREAMING)
            self->streaming = true;
        // A node that only pauses (nothing changes on the screen) is still shared; one that is gone is not.
        if (state == PW_STREAM_STATE_ERROR || (self->streaming && state == PW_STREAM_STATE_UNCONNECTED))
            self->reportEnd(QString::fromUtf8(error ? error : "the PipeWire stream ended"));
    }

    static void onGlobalRemoved(void* data, uint32_t id)
    {
        auto* self = static_cast<Impl*>(data);
        if (id == self->nodeId)
            self->reportEnd(QStringLiteral("the shared node went away"));
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char* message)
    {
        auto* self = static_cast<Impl*>(data);
        // The remote itself broke (the portal or PipeWire closed it): nothing more will come.
        if (id == PW_ID_CORE && res == -EPIPE)
            self->reportEnd(QString::fromUtf8(message ? message : "the PipeWire remote closed"));
    }

    static const pw_registry_events& registryEvents()
    {
        static const pw_registry_events events = [] {
            pw_registry_events e {};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global_remove = &Impl::onGlobalRemoved;
            return e;
        }();
        return events;
    }

    static const pw_core_events& coreEvents()
    {
        static const pw_core_events events = [] {
            pw_core_events e {};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = &Impl::onCoreError;
            return e;
        }();
        return events;
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<Impl*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
        if (!buffer)
            return;
        self->deliver(buffer->buffer);
        pw_stream_queue_buffer(self->stream, buffer);
    }

    static const pw_stream_events& streamEvents()
    {
        static const pw_stream_events events = [] {
            pw_stream_events e {};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &Impl::onStateChanged;
            e.param_changed = &Impl::onParamChanged;
            e.process = &Impl::onProcess;
            return e;
        }();
        return events;
    }

    void deliver(spa_buffer* buffer)
    {
        if (!buffer || buffer->n_datas < 1 || !buffer->datas[0].data || !buffer->datas[0].chunk)
            return;
        const spa_data& plane = buffer->datas[0];
        if (plane.chunk->size == 0 || (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return;
        const int width = static_cast<int>(format.size.width);
        const int height = static_cast<int>(format.size.height);
        int stride = plane.chunk->stride;
        if (stride <= 0)
            stride = width * 4;
        SourcePixelLayout layout;
        switch (format.format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA: layout = SourcePixelLayout::BGRX; break;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA: layout = SourcePixelLayout::RGBX; break;
        default: return;
        }
        int w;
        int h;
        PixelFormat out;
        bool fit;
        {
            std::lock_guard lock(outputMutex);
            w = outWidth > 0 ? outWidth : width;
            h = outHeight > 0 ? outHeight : height;
            out = outFormat;
            fit = fitted;
        }
        const auto* pixels = static_cast<const uint8_t*>(plane.data) + plane.chunk->offset;
        CaptureSample sample;
        sample.presentationTimeNs = captureClockNowNs();
        sample.imageBuffer = fit ? converter.convertFitted(pixels, stride, width, height, layout, w, h, out)
                                 : converter.convert(pixels, stride, width, height, layout, w, h, out);
        if (!sample.hasImageBuffer())
            return;
        sample.imageBuffer.setTimestampUs(sample.presentationTimeNs / 1000);
        if (onFrame)
            onFrame(sample);
    }
};

PipeWireVideoReceiver::PipeWireVideoReceiver(FrameHandler onFrame, ErrorHandler onError) : impl_(std::make_unique<Impl>())
{
    impl_->onFrame = std::move(onFrame);
    impl_->onError = std::move(onError);
}

PipeWireVideoReceiver::~PipeWireVideoReceiver()
{
    stop();
}

QSize PipeWireVideoReceiver::nodeSize() const
{
    std::lock_guard lock(impl_->sizeMutex);
    return impl_->negotiatedSize;
}

void PipeWireVideoReceiver::setOutput(int width, int height, PixelFormat format, bool preservesAspectRatio)
{
    std::lock_guard lock(impl_->outputMutex);
    impl_->outWidth = width;
    impl_->outHeight = height;
    impl_->outFormat = format;
    impl_->fitted = preservesAspectRatio;
}

bool PipeWireVideoReceiver::start(int fd, quint32 nodeId, CaptureError* error)
{
    initPipeWire();
    Impl& d = *impl_;
    d.loop = pw_thread_loop_new("lc-screencast", nullptr);
    if (!d.loop || pw_thread_loop_start(d.loop) < 0) {
        close(fd);
        if (error)
            *error = {3, QStringLiteral("cannot start the PipeWire loop")};
        return false;
    }
    pw_thread_loop_lock(d.loop);
    d.context = pw_context_new(pw_thread_loop_get_loop(d.loop), nullptr, 0);
    d.core = d.context ? pw_context_connect_fd(d.context, fd, nullptr, 0) : nullptr;
    if (!d.core) {
        pw_thread_loop_unlock(d.loop);
        if (!d.context)
            close(fd);
        if (error)
            *error = {3, QStringLiteral("cannot reach the PipeWire remote")};
        stop();
        return false;
    }
    d.nodeId = nodeId;
    pw_core_add_listener(d.core, &d.coreListener, &Impl::coreEvents(), &d);
    // The registry tells when the shared node goes: a stream whose node was removed only pauses.
    d.registry = pw_core_get_registry(d.core, PW_VERSION_REGISTRY, 0);
    if (d.registry)
        pw_registry_add_listener(d.registry, &d.registryListener, &Impl::registryEvents(), &d);
    d.stream = pw_stream_new(d.core, "lumacaster2-screen",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    pw_stream_add_listener(d.stream, &d.streamListener, &Impl::streamEvents(), &d);
    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_video_format formats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                        SPA_VIDEO_FORMAT_RGBA};
    const spa_pod* params[4];
    for (int i = 0; i < 4; ++i) {
        spa_video_info_raw info {};
        info.format = formats[i];
        params[i] = spa_format_video_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
    }
    const int result = pw_stream_connect(d.stream, PW_DIRECTION_INPUT, nodeId,
                                         // Never linked to another node when this one goes.
                                         static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS
                                                                      | PW_STREAM_FLAG_DONT_RECONNECT),
                                         params, 4);
    pw_thread_loop_unlock(d.loop);
    if (result < 0) {
        if (error)
            *error = {3, QStringLiteral("cannot connect to PipeWire node %1").arg(nodeId)};
        stop();
        return false;
    }
    LC_LOG_INFO("[Capture] reading PipeWire node {}", nodeId);
    return true;
}

void PipeWireVideoReceiver::stop()
{
    Impl& d = *impl_;
    if (!d.loop)
        return;
    pw_thread_loop_lock(d.loop);
    if (d.stream) {
        spa_hook_remove(&d.streamListener);
        pw_stream_destroy(d.stream);
        d.stream = nullptr;
    }
    if (d.registry) {
        spa_hook_remove(&d.registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(d.registry));
        d.registry = nullptr;
    }
    if (d.core) {
        spa_hook_remove(&d.coreListener);
        pw_core_disconnect(d.core);
        d.core = nullptr;
    }
    pw_thread_loop_unlock(d.loop);
    pw_thread_loop_stop(d.loop);
    if (d.context) {
        pw_context_destroy(d.context);
        d.context = nullptr;
    }
    pw_thread_loop_destroy(d.loop);
    d.loop = nullptr;
}

} // namespace lc
