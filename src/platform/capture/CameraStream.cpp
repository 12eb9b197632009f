#include "platform/capture/CameraStream.h"

#include "platform/capture/GstCamera.h"
#include "platform/foundation/Log.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <mutex>
#include <utility>

namespace lc {

namespace {

constexpr GstClockTime kStartLimit = 10 * GST_SECOND;

// A mapped picture of a sample, unmapped when the last PixelBuffer viewing it goes.
struct MappedFrame {
    MappedFrame(GstSample* mappedSample, const GstVideoFrame& mappedFrame) : sample(mappedSample), frame(mappedFrame) {}
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;
    GstSample* sample;
    GstVideoFrame frame;
    ~MappedFrame()
    {
        gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }
};

} // namespace

struct CameraStream::Impl {
    std::mutex mutex; // the pipeline, against a stop from another thread
    GstElement* pipeline = nullptr;
    FrameHandler handler;
    std::mutex errorMutex;
    QString firstError; // of the running pipeline

    // Nothing reads the pipeline's bus later: every message is dropped here, on the thread that posts it,
    // so none piles up over a long cast; errors are kept for the start's report and logged.
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data)
    {
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
            return GST_BUS_DROP;
        auto* impl = static_cast<Impl*>(data);
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("the camera stopped");
        g_clear_error(&error);
        LC_LOG_WARN("[CameraStream] {}", text.toStdString());
        std::lock_guard lock(impl->errorMutex);
        if (impl->firstError.isEmpty())
            impl->firstError = text;
        return GST_BUS_DROP;
    }

    static GstFlowReturn newSample(GstAppSink* sink, gpointer data)
    {
        auto* impl = static_cast<Impl*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        GstVideoInfo info;
        GstVideoFrame frame{};
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
            || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        auto mapped = std::make_shared<MappedFrame>(sample, frame);
        std::array<const uint8_t*, 3> planes{};
        std::array<int, 3> strides{};
        for (int plane = 0; plane < 3; ++plane) {
            planes[plane] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
            strides[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
        }
        PixelBuffer picture = PixelBuffer::wrap(GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                                                PixelFormat::I420, planes, strides, mapped);
        // When the picture left the camera, on the monotonic clock: what latency is measured from.
        picture.setTimestampUs(g_get_monotonic_time());
        impl->handler(picture);
        return GST_FLOW_OK;
    }
};

CameraStream::CameraStream() : impl_(std::make_unique<Impl>()) {}

CameraStream::~CameraStream()
{
    stop();
}

bool CameraStream::start(const QString& cameraId, FrameHandler handler, QString* error)
{
    stop();
    GstElement* source = nullptr;
    for (const gstcamera::Found& found : gstcamera::devices())
        if (found.camera.id == cameraId) {
            source = gst_device_create_element(found.device.get(), nullptr);
            break;
        }
    if (!source) {
        if (error)
            *error = QStringLiteral("no camera %1").arg(cameraId);
        return false;
    }
    GstElement* pipeline = gst_pipeline_new("camera");
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!convert || !sink) {
        for (GstElement* element : {source, convert, sink})
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        gst_object_unref(pipeline);
        if (error)
            *error = QStringLiteral("videoconvert or appsink is missing");
        return false;
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    g_object_set(sink, "caps", caps, "drop", TRUE, "max-buffers", 1, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, sink, nullptr);
    if (!gst_element_link_many(source, convert, sink, nullptr)) {
        gst_object_unref(pipeline);
        if (error)
            *error = QStringLiteral("the camera's pictures cannot be converted");
        return false;
    }
    impl_->handler = std::move(handler);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Impl::newSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, impl_.get(), nullptr);
    {
        std::lock_guard lock(impl_->errorMutex);
        impl_->firstError.clear();
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Impl::busMessage, impl_.get(), nullptr);
    gst_object_unref(bus);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    if (gst_element_get_state(pipeline, nullptr, nullptr, kStartLimit) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        QString why;
        {
            std::lock_guard lock(impl_->errorMutex);
            why = impl_->firstError.isEmpty() ? QStringLiteral("the camera does not start") : impl_->firstError;
        }
        LC_LOG_ERROR("[CameraStream] {} does not start: {}", cameraId.toStdString(), why.toStdString());
        if (error)
            *error = why;
        return false;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->pipeline = pipeline;
    LC_LOG_INFO("[CameraStream] capturing {}", cameraId.toStdString());
    return true;
}

void CameraStream::stop()
{
    GstElement* pipeline = nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        pipeline = std::exchange(impl_->pipeline, nullptr);
    }
    if (!pipeline)
        return;
    // Going to NULL joins the streaming thread and closes the device.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    LC_LOG_INFO("[CameraStream] the camera is released");
}

bool CameraStream::isRunning() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->pipeline != nullptr;
}

} // namespace lc
