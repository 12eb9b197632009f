#include "support/PlainCameraProducer.h"

#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <chrono>
#include <cstring>

namespace lc::bench {

PlainCameraProducer::PlainCameraProducer(const std::string& nodeName, int width, int height,
                                         std::vector<std::vector<std::uint8_t>> frames)
    : width_(width), height_(height), frames_(std::move(frames))
{
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PlainCameraProducer::onState;
        e.param_changed = &PlainCameraProducer::onParam;
        e.process = &PlainCameraProducer::onProcess;
        return e;
    }();
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("bench-producer", nullptr);
    pw_thread_loop_start(loop_);
    pw_thread_loop_lock(loop_);
    auto* props = pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                    "Capture", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME, nodeName.c_str(), nullptr);
    stream_ = pw_stream_new_simple(pw_thread_loop_get_loop(loop_), nodeName.c_str(), props, &events, this);
    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    spa_rectangle size = SPA_RECTANGLE(static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_));
    spa_fraction rate = SPA_FRACTION(30, 1);
    const auto* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format,
        SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
        SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
    pw_thread_loop_unlock(loop_);
}

PlainCameraProducer::~PlainCameraProducer()
{
    pw_thread_loop_lock(loop_);
    pw_stream_destroy(stream_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    pw_thread_loop_destroy(loop_);
}

void PlainCameraProducer::send()
{
    {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !pending_; });
        pending_ = true;
    }
    trigger();
}

void PlainCameraProducer::send(const std::uint8_t* frame, std::size_t size)
{
    {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !pending_; });
        given_.assign(frame, frame + size);
        hasGiven_ = true;
        pending_ = true;
    }
    trigger();
}

void PlainCameraProducer::trigger()
{
    pw_thread_loop_lock(loop_);
    pw_stream_trigger_process(stream_);
    pw_thread_loop_unlock(loop_);
}

void PlainCameraProducer::onState(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    static_cast<PlainCameraProducer*>(data)->streaming_ = state == PW_STREAM_STATE_STREAMING;
}

void PlainCameraProducer::onParam(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PlainCameraProducer*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    std::uint8_t storage[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const auto* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers,
        SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks,
        SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(self->width_ * 4 * self->height_), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(self->width_ * 4)));
    pw_stream_update_params(self->stream_, &buffers, 1);
}

void PlainCameraProducer::onProcess(void* data)
{
    auto* self = static_cast<PlainCameraProducer*>(data);
    std::lock_guard lock(self->mutex_);
    const std::vector<std::uint8_t>* frame = nullptr;
    if (self->hasGiven_)
        frame = &self->given_;
    else if (!self->frames_.empty())
        frame = &self->frames_[self->next_++ % self->frames_.size()];
    pw_buffer* buffer = frame ? pw_stream_dequeue_buffer(self->stream_) : nullptr;
    if (buffer) {
        spa_data& target = buffer->buffer->datas[0];
        if (target.data && target.maxsize >= frame->size())
            std::memcpy(target.data, frame->data(), frame->size());
        target.chunk->offset = 0;
        target.chunk->stride = self->width_ * 4;
        target.chunk->size = static_cast<std::uint32_t>(frame->size());
        pw_stream_queue_buffer(self->stream_, buffer);
        self->hasGiven_ = false;
    }
    self->pending_ = false;
    self->done_.notify_all();
}

} // namespace lc::bench
