#include "app/mediaserver/VideoThumbnail.h"

#include "platform/media/FFmpeg.h"

#include <QFile>
#include <QTransform>

#include <cmath>
#include <memory>
#include <utility>

namespace lc {
namespace {

// Frames read before giving up on a file whose first packets do not decode.
constexpr int kMostPackets = 512;

struct FormatCloser {
    const FFmpegContainers* containers;
    void operator()(AVFormatContext* context) const { containers->avformat_close_input(&context); }
};
struct CodecFreer {
    const FFmpeg* ffmpeg;
    void operator()(AVCodecContext* context) const { ffmpeg->avcodec_free_context(&context); }
};
struct FrameFreer {
    const FFmpeg* ffmpeg;
    void operator()(AVFrame* frame) const { ffmpeg->av_frame_free(&frame); }
};
struct PacketFreer {
    const FFmpeg* ffmpeg;
    void operator()(AVPacket* packet) const { ffmpeg->av_packet_free(&packet); }
};
struct ScaleFreer {
    const FFmpeg* ffmpeg;
    void operator()(SwsContext* context) const { ffmpeg->sws_freeContext(context); }
};

void freeFrame(void* frame)
{
    auto* owned = static_cast<AVFrame*>(frame);
    FFmpeg::shared()->av_frame_free(&owned);
}

// libswscale's converters write whole blocks of pixels and may run past the end of a row (a 360-pixel row
// takes 368): the picture goes into a frame FFmpeg allocated, with the room behind each row and behind
// the last one that its converters count on, and the image shows that frame's pixels.
QImage toImage(const FFmpeg& ffmpeg, const AVFrame& frame)
{
    std::unique_ptr<SwsContext, ScaleFreer> scale(
        ffmpeg.sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                              frame.height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr),
        ScaleFreer{&ffmpeg});
    std::unique_ptr<AVFrame, FrameFreer> target(ffmpeg.av_frame_alloc(), FrameFreer{&ffmpeg});
    if (!scale || !target)
        return {};
    target->width = frame.width;
    target->height = frame.height;
    target->format = AV_PIX_FMT_RGB32;
    if (ffmpeg.av_frame_get_buffer(target.get(), 0) < 0
        || ffmpeg.sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, target->data, target->linesize)
            != frame.height)
        return {};
    AVFrame* pixels = target.release();
    return QImage(pixels->data[0], pixels->width, pixels->height, pixels->linesize[0], QImage::Format_RGB32, freeFrame,
                  pixels);
}

// Clockwise degrees that make the stored picture upright.
double uprightRotation(const FFmpeg& ffmpeg, const FFmpegContainers& containers, const AVStream& stream)
{
    const uint8_t* matrix = containers.av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = ffmpeg.av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isnan(counterClockwise) ? 0 : -counterClockwise;
}

// The container's own duration; the video stream's where the container has none.
std::optional<double> lengthMs(const AVFormatContext& format, const AVStream* stream)
{
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        return static_cast<double>(format.duration) * 1000 / AV_TIME_BASE;
    if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base) * 1000;
    return std::nullopt;
}

} // namespace

QImage firstVideoFrame(const QString& path)
{
    return readVideoPreview(path).firstFrame;
}

VideoPreview readVideoPreview(const QString& path)
{
    // Null when FFmpeg is: both are loaded by then.
    const FFmpegContainers* containers = FFmpegContainers::shared();
    if (!containers)
        return {};
    const FFmpeg* ffmpeg = FFmpeg::shared();
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* opened = nullptr;
    if (containers->avformat_open_input(&opened, name.constData(), nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened, FormatCloser{containers});
    if (containers->avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};
    const AVCodec* codec = nullptr;
    const int streamIndex = containers->av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    const AVStream* video = streamIndex < 0 ? nullptr : format->streams[streamIndex];
    VideoPreview preview{.firstFrame = {}, .lengthMs = lengthMs(*format, video)};
    if (streamIndex < 0 || !codec)
        return preview;
    const AVStream& stream = *video;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(ffmpeg->avcodec_alloc_context3(codec), CodecFreer{ffmpeg});
    if (!decoder || ffmpeg->avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0
        || ffmpeg->avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return preview;
    std::unique_ptr<AVPacket, PacketFreer> packet(ffmpeg->av_packet_alloc(), PacketFreer{ffmpeg});
    std::unique_ptr<AVFrame, FrameFreer> frame(ffmpeg->av_frame_alloc(), FrameFreer{ffmpeg});
    if (!packet || !frame)
        return preview;

    QImage picture;
    bool draining = false;
    for (int read = 0; picture.isNull() && read < kMostPackets; ++read) {
        if (!draining) {
            const int got = containers->av_read_frame(format.get(), packet.get());
            if (got < 0) {
                draining = true;
                ffmpeg->avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == streamIndex)
                    ffmpeg->avcodec_send_packet(decoder.get(), packet.get());
                ffmpeg->av_packet_unref(packet.get());
            }
        }
        const int received = ffmpeg->avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            picture = toImage(*ffmpeg, *frame);
        else if (draining && received != AVERROR(EAGAIN))
            break;
    }
    if (picture.isNull())
        return preview;
    const double rotation = uprightRotation(*ffmpeg, *containers, stream);
    if (std::lround(rotation) % 360 != 0)
        picture = picture.transformed(QTransform().rotate(rotation));
    preview.firstFrame = std::move(picture);
    return preview;
}

} // namespace lc
