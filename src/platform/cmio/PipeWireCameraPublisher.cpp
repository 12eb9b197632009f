#include "platform/cmio/PipeWireCameraPublisher.h"

#include "platform/cmio/OutputConverter.h"
#include "platform/foundation/Log.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

namespace lc::cmio {
namespace {

std::once_flag pipewireInitialised;

constexpr int kRetrySeconds = 2;

} // namespace

class PipeWireCameraPublisher::Impl {
public:
    Impl(Options options, ConsumersChanged consumersChanged)
        : options_(std::move(options)), consumersChanged_(std::move(consumersChanged))
    {
    }

    void start()
    {
        std::lock_guard lifecycle(lifecycleMutex_);
        if (loop_)
            return;
        std::call_once(pipewireInitialised, [] { pw_init(nullptr, nullptr); });
        loop_ = pw_thread_loop_new("lc-camera-node", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        retryTimer_ = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), &Impl::onRetry, this);
        pw_thread_loop_start(loop_);
        pw_thread_loop_lock(loop_);
        connect();
        pw_thread_loop_unlock(loop_);
    }

    void stop()
    {
        std::lock_guard lifecycle(lifecycleMutex_);
        if (!loop_)
            return;
        pw_thread_loop_lock(loop_);
        teardown();
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), retryTimer_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
        context_ = nullptr;
        retryTimer_ = nullptr;
    }

    void sourceFrame(const SampleBufferRef& buffer, std::uint64_t hostTime)
    {
        {
            std::lock_guard lock(frameMutex_);
            latest_ = buffer;
            latestHostTime_ = hostTime;
            fresh_ = true;
        }
        if (!streaming_.load())
            return;
        std::lock_guard lifecycle(lifecycleMutex_);
        if (!loop_)
            return;
        pw_thread_loop_lock(loop_);
        if (stream_)
            pw_stream_trigger_process(stream_);
        pw_thread_loop_unlock(loop_);
    }

    std::uint32_t nodeId() const { return node_.load(); }
    bool isStreaming() const { return streaming_.load(); }
    std::uint64_t framesPublished() const { return published_.load(); }
    std::uint64_t timesPublished() const { return timesPublished_.load(); }

private:
    // The calls below run on the PipeWire thread, or with its lock held.

    void connect()
    {
        core_ = pw_context_connect(context_, nullptr, 0);
        if (!core_) {
            if (!reportedAbsent_)
                LC_LOG_WARN("[PipeWireCameraPublisher] PipeWire is not running; trying again every {} s", kRetrySeconds);
            reportedAbsent_ = true;
            scheduleRetry(kRetrySeconds, 0);
            return;
        }
        reportedAbsent_ = false;
        static const pw_core_events coreEvents{
            .version = PW_VERSION_CORE_EVENTS,
            .info = nullptr,
            .done = nullptr,
            .ping = nullptr,
            .error = &Impl::onCoreError,
            .remove_id = nullptr,
            .bound_id = nullptr,
            .add_mem = nullptr,
            .remove_mem = nullptr,
        };
        pw_core_add_listener(core_, &coreListener_, &coreEvents, this);

        static const pw_registry_events registryEvents{
            .version = PW_VERSION_REGISTRY_EVENTS,
            .global = &Impl::onGlobal,
            .global_remove = &Impl::onGlobalRemove,
        };
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);

        auto* properties = pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
            PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME, options_.nodeName.c_str(),
            PW_KEY_NODE_DESCRIPTION, options_.description.c_str(), nullptr);
        stream_ = pw_stream_new(core_, options_.description.c_str(), properties);
        static const pw_stream_events streamEvents{
            .version = PW_VERSION_STREAM_EVENTS,
            .destroy = nullptr,
            .state_changed = &Impl::onStateChanged,
            .control_info = nullptr,
            .io_changed = nullptr,
            .param_changed = &Impl::onParamChanged,
            .add_buffer = nullptr,
            .remove_buffer = nullptr,
            .process = &Impl::onProcess,
            .drained = nullptr,
            .command = nullptr,
            .trigger_done = nullptr,
        };
        pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);

        std::uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        spa_rectangle size = SPA_RECTANGLE(static_cast<std::uint32_t>(options_.width), static_cast<std::uint32_t>(options_.height));
        spa_fraction rate = SPA_FRACTION(static_cast<std::uint32_t>(options_.framesPerSecond), 1);
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
            SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
            SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        // Frames are copied on PipeWire's data thread as the cycle asks for them, not handed to this loop's
        // thread and back.
        const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, &format, 1) != 0) {
            LC_LOG_ERROR("[PipeWireCameraPublisher] cannot publish the node {}", options_.nodeName);
            teardown();
            scheduleRetry(kRetrySeconds, 0);
            return;
        }
        LC_LOG_INFO("[PipeWireCameraPublisher] publishing \"{}\" as PipeWire node {}", options_.description, options_.nodeName);
    }

    void teardown()
    {
        streaming_ = false;
        node_ = 0;
        if (stream_) {
            spa_hook_remove(&streamListener_);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
        if (registry_) {
            spa_hook_remove(&registryListener_);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
            registry_ = nullptr;
        }
        if (core_) {
            spa_hook_remove(&coreListener_);
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        links_.clear();
        recountConsumers();
    }

    void scheduleRetry(long seconds, long nanoseconds)
    {
        timespec value{seconds, nanoseconds};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop_), retryTimer_, &value, nullptr, false);
    }

    void recountConsumers()
    {
        std::set<std::uint32_t> consumers;
        const std::uint32_t node = node_.load();
        if (node != 0)
            for (const auto& [id, link] : links_)
                if (link.first == node)
                    consumers.insert(link.second);
        if (consumers == consumers_)
            return;
        consumers_ = consumers;
        LC_LOG_INFO("[PipeWireCameraPublisher] {} consumer(s) of {}", consumers_.size(), options_.nodeName);
        if (consumersChanged_)
            consumersChanged_(consumers_);
    }

    void negotiated(const spa_pod* param)
    {
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        Geometry geometry;
        geometry.width = static_cast<int>(info.size.width);
        geometry.height = static_cast<int>(info.size.height);
        geometry.stride = SPA_ROUND_UP_N(geometry.width * 4, 4);
        {
            std::lock_guard lock(frameMutex_);
            geometry_ = geometry;
        }
        std::uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod* params[2];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(geometry.stride * geometry.height),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(geometry.stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        pw_stream_update_params(stream_, params, 2);
        LC_LOG_INFO("[PipeWireCameraPublisher] {} negotiated {}x{}", options_.nodeName, geometry.width, geometry.height);
    }

    // On PipeWire's data thread (the stream processes in real time), beside the thread loop's callbacks.
    void process()
    {
        SampleBufferRef frame;
        std::uint64_t hostTime = 0;
        Geometry geometry;
        {
            std::lock_guard lock(frameMutex_);
            if (!fresh_)
                return;
            fresh_ = false;
            frame = latest_;
            hostTime = latestHostTime_;
            geometry = geometry_;
        }
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
        if (!buffer)
            return; // every buffer is with a consumer: this frame is skipped
        spa_buffer* target = buffer->buffer;
        spa_data& data = target->datas[0];
        const std::uint64_t size = static_cast<std::uint64_t>(geometry.stride) * geometry.height;
        const bool fits = data.data && geometry.width > 0 && size <= data.maxsize;
        if (fits && !converter_.convert(*frame->imageBuffer(), static_cast<std::uint8_t*>(data.data), geometry.stride,
                        OutputConverter::Target::bgra, geometry.width, geometry.height)) {
            if (!reportedUnreadable_)
                LC_LOG_WARN("[PipeWireCameraPublisher] cannot show frames of pixel format {}",
                    fourCharCodeText(frame->imageBuffer()->pixelFormat()));
            reportedUnreadable_ = true;
        }
        data.chunk->offset = 0;
        data.chunk->stride = geometry.stride;
        data.chunk->size = fits ? static_cast<std::uint32_t>(size) : 0;
        if (auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(target, SPA_META_Header, sizeof(spa_meta_header)))) {
            header->pts = static_cast<std::int64_t>(hostTime);
            header->flags = 0;
            header->seq = sequence_++;
            header->dts_offset = 0;
        }
        pw_stream_queue_buffer(stream_, buffer);
        ++published_;
    }

    static void onRetry(void* data, std::uint64_t)
    {
        auto* self = static_cast<Impl*>(data);
        if (self->lost_) {
            self->lost_ = false;
            self->teardown();
        }
        if (!self->core_)
            self->connect();
    }

    static void onCoreError(void* data, std::uint32_t id, int, int result, const char* message)
    {
        auto* self = static_cast<Impl*>(data);
        if (id != PW_ID_CORE || result != -EPIPE) {
            LC_LOG_WARN("[PipeWireCameraPublisher] PipeWire error on {}: {}", id, message ? message : "");
            return;
        }
        LC_LOG_WARN("[PipeWireCameraPublisher] PipeWire went away; publishing again when it is back");
        // The core cannot be let go of from inside its own event: the retry timer does it.
        self->lost_ = true;
        self->scheduleRetry(0, 1);
    }

    static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict* props)
    {
        auto* self = static_cast<Impl*>(data);
        if (!type || std::strcmp(type, PW_TYPE_INTERFACE_Link) != 0 || !props)
            return;
        const char* output = spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE);
        const char* input = spa_dict_lookup(props, PW_KEY_LINK_INPUT_NODE);
        if (!output || !input)
            return;
        self->links_[id] = {static_cast<std::uint32_t>(std::strtoul(output, nullptr, 10)),
            static_cast<std::uint32_t>(std::strtoul(input, nullptr, 10))};
        self->recountConsumers();
    }

    static void onGlobalRemove(void* data, std::uint32_t id)
    {
        auto* self = static_cast<Impl*>(data);
        if (self->links_.erase(id) > 0)
            self->recountConsumers();
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* self = static_cast<Impl*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            LC_LOG_ERROR("[PipeWireCameraPublisher] node {}: {}", self->options_.nodeName, error ? error : "error");
        const std::uint32_t before = self->node_.load();
        std::uint32_t node = state >= PW_STREAM_STATE_PAUSED ? pw_stream_get_node_id(self->stream_) : 0;
        if (node == PW_ID_ANY)
            node = 0;
        self->node_ = node;
        if (before == 0 && node != 0)
            ++self->timesPublished_;
        self->streaming_ = state == PW_STREAM_STATE_STREAMING;
        self->recountConsumers();
        if (state != PW_STREAM_STATE_STREAMING) {
            // The next consumer starts with the next frame, not one left from an earlier session.
            std::lock_guard lock(self->frameMutex_);
            self->latest_.reset();
            self->fresh_ = false;
        }
    }

    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
    {
        if (id == SPA_PARAM_Format && param)
            static_cast<Impl*>(data)->negotiated(param);
    }

    static void onProcess(void* data)
    {
        static_cast<Impl*>(data)->process();
    }

    const Options options_;
    const ConsumersChanged consumersChanged_;
    std::mutex lifecycleMutex_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_source* retryTimer_ = nullptr;
    spa_hook coreListener_{};
    spa_hook registryListener_{};
    spa_hook streamListener_{};
    bool reportedAbsent_ = false;
    bool reportedUnreadable_ = false;
    bool lost_ = false;
    std::atomic<std::uint32_t> node_{0};
    std::atomic<bool> streaming_{false};
    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::uint64_t> timesPublished_{0};
    std::uint64_t sequence_ = 0; // of the data thread
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> links_; // link: output node, input node
    std::set<std::uint32_t> consumers_;
    struct Geometry {
        int width = 0;
        int height = 0;
        int stride = 0;
    };
    std::mutex frameMutex_; // what the data thread reads: the latest frame and the negotiated size
    Geometry geometry_;
    SampleBufferRef latest_;
    std::uint64_t latestHostTime_ = 0;
    bool fresh_ = false;
    OutputConverter converter_;
};

PipeWireCameraPublisher::PipeWireCameraPublisher(Options options, ConsumersChanged consumersChanged)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(consumersChanged)))
{
}

PipeWireCameraPublisher::~PipeWireCameraPublisher()
{
    stop();
}

void PipeWireCameraPublisher::start()
{
    impl_->start();
}

void PipeWireCameraPublisher::stop()
{
    impl_->stop();
}

void PipeWireCameraPublisher::sourceFrame(const SampleBufferRef& buffer, std::uint64_t hostTimeInNanoseconds)
{
    impl_->sourceFrame(buffer, hostTimeInNanoseconds);
}

std::uint32_t PipeWireCameraPublisher::nodeId() const
{
    return impl_->nodeId();
}

bool PipeWireCameraPublisher::isStreaming() const
{
    return impl_->isStreaming();
}

std::uint64_t PipeWireCameraPublisher::framesPublished() const
{
    return impl_->framesPublished();
}

std::uint64_t PipeWireCameraPublisher::timesPublished() const
{
    return impl_->timesPublished();
}

} // namespace lc::cmio
