#include "platform/webrtc/GstSendBranch.h"

#include "platform/foundation/Log.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>

namespace lc {
namespace {

// Seconds between key frames; the encoder counts it in frames of the source's rate.
constexpr int kKeyFrameIntervalSeconds = 2;
constexpr int kFallbackBitrateBps = 3'000'000;
constexpr int kLowestBitrateBps = 100'000;

// The bitrate the encoder aims at: the board's ceiling, inside the estimation bounds. webrtcbin has
// no bandwidth estimation of its own, so the ceiling is what a clean LAN would converge to.
int targetBitrate(const RtpParameters& parameters, const GstSendBranch::BweBounds& bwe)
{
    int target = bwe.currentBps > 0 ? bwe.currentBps : kFallbackBitrateBps;
    if (!parameters.encodings.empty()) {
        const auto& encoding = parameters.encodings.front();
        if (encoding.maxBitrateBps)
            target = *encoding.maxBitrateBps;
        if (bwe.maxBps > 0)
            target = std::min(target, bwe.maxBps);
        if (encoding.minBitrateBps)
            target = std::max(target, *encoding.minBitrateBps);
    }
    return std::max(target, kLowestBitrateBps);
}

GstVideoFormat gstFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::I420: return GST_VIDEO_FORMAT_I420;
    case PixelFormat::NV12: return GST_VIDEO_FORMAT_NV12;
    case PixelFormat::BGRA: return GST_VIDEO_FORMAT_BGRA;
    }
    return GST_VIDEO_FORMAT_UNKNOWN;
}

void releasePicture(gpointer data)
{
    delete static_cast<PixelBuffer*>(data);
}

// Wraps the frame's pixels without copying; the buffer keeps the pixels alive. A picture whose planes
// lie apart (a decoder's frame) becomes one memory per plane.
GstBufferRef wrapPixels(const PixelBuffer& frame)
{
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strides[GST_VIDEO_MAX_PLANES] = {};
    GstBufferRef buffer;
    if (frame.isContiguous()) {
        auto* keep = new PixelBuffer(frame);
        const uint8_t* base = keep->plane(0);
        gsize size = 0;
        for (int p = 0; p < keep->planeCount(); ++p) {
            offsets[p] = static_cast<gsize>(keep->plane(p) - base);
            strides[p] = keep->stride(p);
            size = std::max(size, offsets[p] + static_cast<gsize>(keep->stride(p)) * keep->planeHeight(p));
        }
        buffer = GstBufferRef::take(gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uint8_t*>(base),
                                                                size, 0, size, keep, releasePicture));
    } else {
        buffer = GstBufferRef::take(gst_buffer_new());
        gsize total = 0;
        for (int p = 0; p < frame.planeCount(); ++p) {
            const gsize size = static_cast<gsize>(frame.stride(p)) * frame.planeHeight(p);
            gst_buffer_append_memory(buffer.get(),
                                     gst_memory_new_wrapped(GST_MEMORY_FLAG_READONLY, const_cast<uint8_t*>(frame.plane(p)),
                                                            size, 0, size, new PixelBuffer(frame), releasePicture));
            offsets[p] = total;
            strides[p] = frame.stride(p);
            total += size;
        }
    }
    gst_buffer_add_video_meta_full(buffer.get(), GST_VIDEO_FRAME_FLAG_NONE, gstFormat(frame.format()), frame.width(),
                                   frame.height(), frame.planeCount(), offsets, strides);
    return buffer;
}

} // namespace

std::shared_ptr<GstSendBranch> GstSendBranch::forVideo(std::shared_ptr<VideoTrack> track)
{
    return std::shared_ptr<GstSendBranch>(new GstSendBranch(std::move(track), nullptr));
}

std::shared_ptr<GstSendBranch> GstSendBranch::forAudio(std::shared_ptr<AudioTrack> track)
{
    return std::shared_ptr<GstSendBranch>(new GstSendBranch(nullptr, std::move(track)));
}

GstSendBranch::GstSendBranch(std::shared_ptr<VideoTrack> video, std::shared_ptr<AudioTrack> audio)
    : videoTrack_(std::move(video)), audioTrack_(std::move(audio))
{
    sender_ = std::make_shared<RtpSender>(videoTrack_ ? videoTrack_->trackId() : audioTrack_->trackId(), kind());
}

void GstSendBranch::attach(GstPadRef sinkPad, GstTransceiverRef transceiver)
{
    sinkPad_ = std::move(sinkPad);
    transceiver_ = std::move(transceiver);
}

bool GstSendBranch::isLinked() const
{
    std::lock_guard lock(mutex_);
    return static_cast<bool>(branch_);
}

QString GstSendBranch::description(const GstCodecChoice::Sending& sending, const QString& audioSource) const
{
    const int fps = videoTrack_ && videoTrack_->source() ? videoTrack_->source()->frameRate()
                                                         : VideoSource::kDefaultFrameRate;
    const int keyFrameInterval = fps * kKeyFrameIntervalSeconds;
    // appsrc queues on its own thread; a late encoder loses the oldest frames, not the newest. The
    // capture already converted the picture: videoconvert only passes it on when the encoder takes its
    // format (x264 works in NV12 itself), and converts other pictures (BGRA, or NV12 for libvpx).
    const QString queue = QStringLiteral("appsrc name=src is-live=true format=time do-timestamp=true max-buffers=2 "
                                         "leaky-type=downstream ! videoconvert ! ");
    const QString input = queue + QStringLiteral("video/x-raw,format=I420");
    if (sending.codec == QLatin1String("H264"))
        return QStringLiteral("%1video/x-raw,format=(string){NV12,I420} ! x264enc name=enc tune=zerolatency speed-preset=ultrafast key-int-max=%2 ! "
                              "video/x-h264,profile=constrained-baseline,stream-format=byte-stream ! rtph264pay "
                              "config-interval=-1 aggregate-mode=zero-latency pt=%3")
            .arg(queue)
            .arg(keyFrameInterval)
            .arg(sending.payloadType);
    if (sending.codec == QLatin1String("VP8") || sending.codec == QLatin1String("VP9"))
        return QStringLiteral("%1 ! %2enc name=enc deadline=1 cpu-used=8 keyframe-max-dist=%3 ! rtp%2pay pt=%4")
            .arg(input, sending.codec.toLower())
            .arg(keyFrameInterval)
            .arg(sending.payloadType);
    return QStringLiteral("%1 ! audioconvert ! audioresample ! volume name=volume ! opusenc name=enc ! rtpopuspay pt=%2")
        .arg(audioSource)
        .arg(sending.payloadType);
}

void GstSendBranch::link(GstElement* pipeline, const GstCodecChoice::Sending& sending, const QString& audioSource)
{
    std::lock_guard lock(mutex_);
    if (stopped_ || branch_ || !sinkPad_)
        return;
    GErrorRef error;
    GstElementRef branch = gstSink(
        gst_parse_bin_from_description(description(sending, audioSource).toUtf8().constData(), TRUE, error.out()));
    if (!branch) {
        LC_LOG_ERROR("[GstSendBranch] cannot build the {} sender: {}", sending.codec, errorText(error));
        return;
    }
    codec_ = sending.codec;
    encoder_ = GstElementRef::take(gst_bin_get_by_name(GST_BIN(branch.get()), "enc"));
    if (isVideo())
        appsrc_ = GstElementRef::take(gst_bin_get_by_name(GST_BIN(branch.get()), "src"));
    else
        volume_ = GstElementRef::take(gst_bin_get_by_name(GST_BIN(branch.get()), "volume"));
    gst_bin_add(GST_BIN(pipeline), branch.get());
    const GstPadRef source = GstPadRef::take(gst_element_get_static_pad(branch.get(), "src"));
    const GstPadLinkReturn linked = gst_pad_link(source.get(), sinkPad_.get());
    if (linked != GST_PAD_LINK_OK)
        LC_LOG_ERROR("[GstSendBranch] the {} sender does not link to webrtcbin: {}", sending.codec,
                     gst_pad_link_get_name(linked));
    branch_ = std::move(branch);

    if (isVideo() && GstStageTrace::enabled()) {
        auto trace = std::make_shared<GstStageTrace>(
            QStringLiteral("sending %1").arg(codec_),
            std::vector<const char*>{"capture to hand-over", "appsrc queue", "convert and encode", "packetise"});
        GstStageTrace::traceSending(trace, branch_.get(), appsrc_.get(), encoder_.get());
        trace_ = std::move(trace);
    }
    setEncoderBitrate(targetBitrate(sender_->parameters(), bwe_));
    if (volume_)
        g_object_set(volume_.get(), "mute", !audioTrack_->isEnabled(), nullptr);
    listen();
    gst_element_sync_state_with_parent(branch_.get());
    LC_LOG_INFO("[GstSendBranch] sending {} as payload {}", codec_, sending.payloadType);
}

void GstSendBranch::listen()
{
    std::weak_ptr<GstSendBranch> weak = weak_from_this();
    sender_->setParametersListener([weak](const RtpParameters& parameters) {
        if (auto self = weak.lock())
            self->applyBitrate(parameters);
    });
    if (videoTrack_ && videoTrack_->source())
        videoTrack_->source()->setConsumer([weak](const PixelBuffer& frame) {
            if (auto self = weak.lock())
                self->pushFrame(frame);
        });
    if (audioTrack_)
        audioTrack_->setEnabledListener([weak](bool enabled) {
            if (auto self = weak.lock())
                self->setMuted(!enabled);
        });
}

void GstSendBranch::setMuted(bool muted)
{
    std::lock_guard lock(mutex_);
    if (volume_ && !stopped_)
        g_object_set(volume_.get(), "mute", muted, nullptr);
}

void GstSendBranch::applyBitrate(const RtpParameters& parameters)
{
    std::lock_guard lock(mutex_);
    if (!stopped_)
        setEncoderBitrate(targetBitrate(parameters, bwe_));
}

void GstSendBranch::setEncoderBitrate(int bps)
{
    if (!encoder_ || !isVideo())
        return;
    if (codec_ == QLatin1String("H264"))
        g_object_set(encoder_.get(), "bitrate", static_cast<guint>(bps / 1000), nullptr); // kbit/s
    else
        g_object_set(encoder_.get(), "target-bitrate", bps, nullptr);
}

void GstSendBranch::setBweBounds(const BweBounds& bounds)
{
    std::lock_guard lock(mutex_);
    bwe_ = bounds;
}

GstCapsRef& GstSendBranch::capsFor(const PixelBuffer& frame)
{
    const int fps = videoTrack_->source() ? videoTrack_->source()->frameRate() : VideoSource::kDefaultFrameRate;
    if (!caps_ || capsWidth_ != frame.width() || capsHeight_ != frame.height() || capsFormat_ != frame.format() ||
        capsFrameRate_ != fps) {
        // The encoder needs the real rate: with 0/1 x264enc holds every frame until the next arrives.
        // (GST_TYPE_FRACTION reads a variable of libgstreamer, which is loaded on first use and lends only
        // its functions; gst_fraction_get_type() is the same type.)
        caps_ = GstCapsRef::take(gst_caps_new_simple(
            "video/x-raw", "format", G_TYPE_STRING, gst_video_format_to_string(gstFormat(frame.format())), "width",
            G_TYPE_INT, frame.width(), "height", G_TYPE_INT, frame.height(), "framerate", gst_fraction_get_type(), fps, 1,
            nullptr));
        capsWidth_ = frame.width();
        capsHeight_ = frame.height();
        capsFormat_ = frame.format();
        capsFrameRate_ = fps;
    }
    return caps_;
}

void GstSendBranch::pushFrame(const PixelBuffer& frame)
{
    if (!frame.isValid() || !videoTrack_->isEnabled() || !appsrc_)
        return;
    const GstBufferRef buffer = wrapPixels(frame);
    if (trace_) {
        const quint64 key = GstStageTrace::handOverKey(buffer.get());
        trace_->mark(key, 0, frame.timestampUs() * 1000);
        trace_->mark(key, 1, GstStageTrace::nowNs());
    }
    GstSampleRef sample;
    {
        std::lock_guard lock(capsMutex_);
        sample = GstSampleRef::take(gst_sample_new(buffer.get(), capsFor(frame).get(), nullptr, nullptr));
    }
    gst_app_src_push_sample(GST_APP_SRC(appsrc_.get()), sample.get());
}

void GstSendBranch::stop()
{
    std::lock_guard lock(mutex_);
    if (stopped_)
        return;
    stopped_ = true;
    if (videoTrack_ && videoTrack_->source())
        videoTrack_->source()->setConsumer(nullptr);
    if (audioTrack_)
        audioTrack_->setEnabledListener(nullptr);
    sender_->setParametersListener(nullptr);
}

} // namespace lc
