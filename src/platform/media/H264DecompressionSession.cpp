#include "platform/media/H264DecompressionSession.h"

#include "platform/foundation/Log.h"

#include "platform/media/FFmpeg.h"

#include <cstring>

namespace lc {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

bool isI420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

PixelBuffer wrapFrame(const FFmpeg& ffmpeg, const AVFrame* frame, qint64 timestampUs)
{
    AVFrame* reference = ffmpeg.av_frame_clone(frame);
    if (!reference)
        return PixelBuffer();
    std::shared_ptr<const AVFrame> owner(reference, [&ffmpeg](AVFrame* held) { ffmpeg.av_frame_free(&held); });
    PixelBuffer image = PixelBuffer::wrap(reference->width, reference->height, PixelFormat::I420,
                                          {reference->data[0], reference->data[1], reference->data[2]},
                                          {reference->linesize[0], reference->linesize[1], reference->linesize[2]},
                                          std::move(owner));
    image.setTimestampUs(timestampUs);
    return image;
}

} // namespace

std::optional<H264FormatDescription> H264FormatDescription::create(const QByteArray& sps, const QByteArray& pps)
{
    // profile, constraint flags and level follow the SPS header byte
    if (sps.size() < 4 || pps.isEmpty() || (sps[0] & 0x1F) != 7 || (pps[0] & 0x1F) != 8 || (sps[0] & 0x80)
        || (pps[0] & 0x80))
        return std::nullopt;
    H264FormatDescription format;
    format.sps_ = sps;
    format.pps_ = pps;
    return format;
}

struct H264DecompressionSession::Context {
    explicit Context(const FFmpeg& library) : ffmpeg(library) {}

    const FFmpeg& ffmpeg;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~Context()
    {
        ffmpeg.av_frame_free(&frame);
        ffmpeg.av_packet_free(&packet);
        ffmpeg.avcodec_free_context(&codec);
    }
};

H264DecompressionSession::H264DecompressionSession(std::unique_ptr<Context> context) : context_(std::move(context)) {}

H264DecompressionSession::~H264DecompressionSession() = default;

std::unique_ptr<H264DecompressionSession> H264DecompressionSession::create(const H264FormatDescription& format,
                                                                         int slicesPerPicture)
{
    const FFmpeg* ffmpeg = FFmpeg::shared();
    if (!ffmpeg)
        return nullptr;
    const AVCodec* decoder = ffmpeg->avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!decoder)
        return nullptr;
    auto context = std::make_unique<Context>(*ffmpeg);
    context->codec = ffmpeg->avcodec_alloc_context3(decoder);
    context->packet = ffmpeg->av_packet_alloc();
    context->frame = ffmpeg->av_frame_alloc();
    if (!context->codec || !context->packet || !context->frame)
        return nullptr;

    // Annex B extradata keeps the decoder in start-code mode for the slices that follow.
    QByteArray extradata;
    extradata.append(reinterpret_cast<const char*>(kStartCode), 4).append(format.sps());
    extradata.append(reinterpret_cast<const char*>(kStartCode), 4).append(format.pps());
    context->codec->extradata
        = static_cast<uint8_t*>(ffmpeg->av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->codec->extradata)
        return nullptr;
    std::memcpy(context->codec->extradata, extradata.constData(), extradata.size());
    context->codec->extradata_size = static_cast<int>(extradata.size());

    // Pictures leave in decode order at once; frame threads would hold them back, slice threads do not.
    // Slice threads share out the slices of one picture, so a stream of one slice a picture is decoded on
    // this thread alone: a thread per core would only be started and woken for nothing.
    context->codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->codec->thread_type = FF_THREAD_SLICE;
    context->codec->thread_count = slicesPerPicture == 1 ? 1 : 0;
    // Refuse parameter sets that do not parse instead of failing later on every slice.
    const int defaultRecognition = context->codec->err_recognition;
    context->codec->err_recognition |= AV_EF_EXPLODE;
    const int status = ffmpeg->avcodec_open2(context->codec, decoder, nullptr);
    if (status < 0) {
        LC_LOG_DEBUG("[H264DecompressionSession] open failed {}", status);
        return nullptr;
    }
    context->codec->err_recognition = defaultRecognition;
    return std::unique_ptr<H264DecompressionSession>(new H264DecompressionSession(std::move(context)));
}

int H264DecompressionSession::decode(const uint8_t* data, size_t size, qint64 timestampUs, const Output& output)
{
    const FFmpeg& ffmpeg = context_->ffmpeg;
    AVPacket* packet = context_->packet;
    if (size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return AVERROR(EINVAL);
    int status = ffmpeg.av_new_packet(packet, static_cast<int>(size));
    if (status < 0)
        return status;
    std::memcpy(packet->data, data, size);
    packet->pts = timestampUs;
    status = ffmpeg.avcodec_send_packet(context_->codec, packet);
    ffmpeg.av_packet_unref(packet);
    if (status < 0)
        return status;

    int pictures = 0;
    for (;;) {
        status = ffmpeg.avcodec_receive_frame(context_->codec, context_->frame);
        if (status < 0)
            break;
        AVFrame* frame = context_->frame;
        if (isI420(frame->format)) {
            // Handed on without a copy: the picture holds a reference to the decoder's frame, whose buffer
            // the decoder leaves alone while anyone holds it.
            const PixelBuffer image = wrapFrame(ffmpeg, frame, timestampUs);
            if (!image.isValid()) {
                ffmpeg.av_frame_unref(frame);
                return AVERROR(ENOMEM);
            }
            ++pictures;
            if (output)
                output(image);
        } else {
            LC_LOG_WARN("[H264DecompressionSession] unsupported picture format {}", frame->format);
        }
        ffmpeg.av_frame_unref(frame);
    }
    return pictures > 0 ? 0 : status;
}

} // namespace lc
