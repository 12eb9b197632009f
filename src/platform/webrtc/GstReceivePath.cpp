#include "platform/webrtc/GstReceivePath.h"

#include "platform/foundation/Log.h"
#include "platform/webrtc/GstStageTrace.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace lc {
namespace {

// Depayloader and decoder for each codec we accept, named so that the element check covers them.
QString decoderFor(const QString& encodingName)
{
    if (encodingName == QLatin1String("H264"))
        return QStringLiteral("rtph264depay ! h264parse ! avdec_h264");
    if (encodingName == QLatin1String("VP8"))
        return QStringLiteral("rtpvp8depay ! vp8dec");
    if (encodingName == QLatin1String("VP9"))
        return QStringLiteral("rtpvp9depay ! vp9dec");
    return {};
}

std::optional<PixelFormat> pixelFormat(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_I420: return PixelFormat::I420;
    case GST_VIDEO_FORMAT_NV12: return PixelFormat::NV12;
    case GST_VIDEO_FORMAT_BGRA: return PixelFormat::BGRA;
    default: return std::nullopt;
    }
}

// The decoded picture without a copy: the picture keeps the decoder's buffer mapped until its last
// copy is gone.
PixelBuffer wrapPicture(GstVideoInfo& info, GstBuffer* buffer, PixelFormat format)
{
    auto* mapped = new GstVideoFrame;
    if (!gst_video_frame_map(mapped, &info, buffer, GST_MAP_READ)) {
        delete mapped;
        return PixelBuffer();
    }
    std::shared_ptr<const GstVideoFrame> owner(mapped, [](GstVideoFrame* frame) {
        gst_video_frame_unmap(frame);
        delete frame;
    });
    std::array<const uint8_t*, 3> planes{};
    std::array<int, 3> strides{};
    for (guint p = 0; p < std::min<guint>(GST_VIDEO_FRAME_N_PLANES(mapped), 3); ++p) {
        planes[p] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(mapped, p));
        strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(mapped, p);
    }
    return PixelBuffer::wrap(GST_VIDEO_FRAME_WIDTH(mapped), GST_VIDEO_FRAME_HEIGHT(mapped), format, planes, strides,
                             std::move(owner));
}

GstFlowReturn onDecodedSample(GstAppSink* sink, gpointer data)
{
    const auto& track = *static_cast<std::shared_ptr<VideoTrack>*>(data);
    const GstSampleRef sample = GstSampleRef::take(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstVideoInfo info;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
        return GST_FLOW_OK;
    VideoFrame frame;
    // Decode times on the pipeline clock (the monotonic system clock), in nanoseconds.
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(sink));
    frame.timeStampNs = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<qint64>(base + pts)
                                                     : static_cast<qint64>(g_get_monotonic_time() * 1000);
    const auto format = pixelFormat(GST_VIDEO_INFO_FORMAT(&info));
    if (!format) {
        frame.bufferType = QString::fromUtf8(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)));
        track->deliver(frame);
        return GST_FLOW_OK;
    }
    PixelBuffer picture = wrapPicture(info, buffer, *format);
    if (!picture.isValid())
        return GST_FLOW_OK;
    picture.setTimestampUs(frame.timeStampNs / 1000);
    frame.pixelBuffer = picture;
    track->deliver(frame);
    return GST_FLOW_OK;
}

// The encoding name of a video pad ("H264"...); none for audio.
std::optional<QString> videoEncoding(GstPad* pad)
{
    GstCapsRef caps = GstCapsRef::take(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = GstCapsRef::take(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get()))
        return std::nullopt;
    const GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
    if (g_strcmp0(gst_structure_get_string(structure, "media"), "video") != 0)
        return std::nullopt;
    return QString::fromUtf8(gst_structure_get_string(structure, "encoding-name")).toUpper();
}

} // namespace

GstReceivePath::GstReceivePath(GstElement* pipeline) : pipeline_(pipeline) {}

GstElementRef GstReceivePath::videoBranch(const QString& encoding, const std::shared_ptr<VideoTrack>& track)
{
    const QString decoder = decoderFor(encoding);
    if (decoder.isEmpty()) {
        LC_LOG_WARN("[GstReceivePath] cannot decode {} video; it is dropped", encoding);
        return nullptr;
    }
    const QString description =
        decoder + QStringLiteral(" ! videoconvert ! appsink name=sink sync=false max-buffers=4 "
                                 "caps=video/x-raw,format={I420,NV12,BGRA}");
    GErrorRef error;
    GstElementRef bin = gstSink(gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, error.out()));
    if (!bin) {
        LC_LOG_ERROR("[GstReceivePath] cannot build the video output: {}", errorText(error));
        return nullptr;
    }
    if (GstStageTrace::enabled())
        GstStageTrace::traceReceiving(
            std::make_shared<GstStageTrace>(QStringLiteral("receiving %1").arg(encoding),
                                            std::vector<const char*>{"packets of the frame", "parse and decode"}),
            bin.get());
    const GstElementRef sink = GstElementRef::take(gst_bin_get_by_name(GST_BIN(bin.get()), "sink"));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onDecodedSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new std::shared_ptr<VideoTrack>(track),
                               [](gpointer data) { delete static_cast<std::shared_ptr<VideoTrack>*>(data); });
    return bin;
}

std::shared_ptr<MediaStream> GstReceivePath::addPad(GstPad* pad)
{
    const std::optional<QString> encoding = videoEncoding(pad);
    int number;
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return nullptr;
        number = streamCount_++;
    }
    LC_LOG_INFO("[GstReceivePath] receiving {} as {}", GST_PAD_NAME(pad), encoding ? *encoding : QStringLiteral("audio"));
    auto stream = std::make_shared<MediaStream>(QStringLiteral("remote%1").arg(number));
    GstElementRef consumer;
    if (encoding) {
        auto track = std::make_shared<VideoTrack>(QStringLiteral("remoteVideo%1").arg(number), nullptr);
        stream->addVideoTrack(track);
        consumer = videoBranch(*encoding, track);
    } else {
        stream->addAudioTrack(std::make_shared<AudioTrack>(QStringLiteral("remoteAudio%1").arg(number)));
    }
    if (!consumer) {
        consumer = gstSink(gst_element_factory_make("fakesink", nullptr));
        g_object_set(consumer.get(), "async", FALSE, "sync", FALSE, nullptr);
    }
    gst_bin_add(GST_BIN(pipeline_), consumer.get());
    gst_element_sync_state_with_parent(consumer.get());
    const GstPadRef sinkPad = GstPadRef::take(gst_element_get_static_pad(consumer.get(), "sink"));
    gst_pad_link(pad, sinkPad.get());
    return stream;
}

void GstReceivePath::stop()
{
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

} // namespace lc
