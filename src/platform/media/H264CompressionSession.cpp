#include "platform/media/H264CompressionSession.h"

#include "platform/foundation/Log.h"

#include "platform/media/FFmpeg.h"

namespace lc {
namespace {

constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

AVPixelFormat avFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::I420:
        return AV_PIX_FMT_YUV420P;
    case PixelFormat::NV12:
        return AV_PIX_FMT_NV12;
    case PixelFormat::BGRA:
        return AV_PIX_FMT_BGRA;
    }
    return AV_PIX_FMT_NONE;
}

void releasePicture(void* opaque, uint8_t*)
{
    delete static_cast<PixelBuffer*>(opaque);
}

} // namespace

struct H264CompressionSession::Context {
    explicit Context(const FFmpeg& library) : ffmpeg(library) {}

    const FFmpeg& ffmpeg;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int scalerWidth = 0;
    int scalerHeight = 0;
    PixelFormat scalerFormat = PixelFormat::I420;
    int64_t nextPts = 0;
    bool invalid = false;

    ~Context()
    {
        ffmpeg.sws_freeContext(scaler);
        ffmpeg.av_frame_free(&frame);
        ffmpeg.av_packet_free(&packet);
        ffmpeg.avcodec_free_context(&codec);
    }
};

H264CompressionSession::H264CompressionSession(const H264CompressionSettings& settings, Output output,
                                               std::unique_ptr<Context> context)
    : settings_(settings), output_(std::move(output)), context_(std::move(context))
{
}

H264CompressionSession::~H264CompressionSession() = default;

std::unique_ptr<H264CompressionSession> H264CompressionSession::create(const H264CompressionSettings& settings,
                                                                       Output output)
{
    // x264 works on whole macroblock pairs of chroma: odd sizes are refused.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2
        || settings.averageBitRate <= 0 || settings.expectedFrameRate <= 0)
        return nullptr;
    const FFmpeg* ffmpeg = FFmpeg::shared();
    if (!ffmpeg)
        return nullptr;
    const AVCodec* encoder = ffmpeg->avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        return nullptr;
    auto context = std::make_unique<Context>(*ffmpeg);
    context->codec = ffmpeg->avcodec_alloc_context3(encoder);
    context->packet = ffmpeg->av_packet_alloc();
    if (!context->codec || !context->packet)
        return nullptr;
    AVCodecContext* codec = context->codec;
    codec->width = settings.width;
    codec->height = settings.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, settings.expectedFrameRate};
    codec->framerate = AVRational{settings.expectedFrameRate, 1};
    codec->bit_rate = settings.averageBitRate;
    codec->gop_size = settings.maxKeyFrameInterval;
    codec->max_b_frames = 0;
    codec->thread_count = 0;
    ffmpeg->av_opt_set(codec->priv_data, "preset", "veryfast", 0);
    ffmpeg->av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
    ffmpeg->av_opt_set(codec->priv_data, "profile", "baseline", 0);
    const int status = ffmpeg->avcodec_open2(codec, encoder, nullptr);
    if (status < 0) {
        LC_LOG_DEBUG("[H264CompressionSession] open failed {}", status);
        return nullptr;
    }
    return std::unique_ptr<H264CompressionSession>(
        new H264CompressionSession(settings, std::move(output), std::move(context)));
}

bool H264CompressionSession::encodeFrame(const PixelBuffer& image)
{
    Context& c = *context_;
    const FFmpeg& ffmpeg = c.ffmpeg;
    if (c.invalid || !image.isValid())
        return false;
    AVFrame* frame = ffmpeg.av_frame_alloc();
    if (!frame)
        return false;
    frame->width = settings_.width;
    frame->height = settings_.height;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->pts = c.nextPts++;

    if (image.format() == PixelFormat::I420 && image.width() == settings_.width
        && image.height() == settings_.height) {
        // Hand the picture over without a copy; the frame keeps a reference until the encoder lets go.
        auto* held = new PixelBuffer(image);
        frame->buf[0] = ffmpeg.av_buffer_create(const_cast<uint8_t*>(held->plane(0)), 1, releasePicture, held,
                                                AV_BUFFER_FLAG_READONLY);
        if (!frame->buf[0]) {
            delete held;
            ffmpeg.av_frame_free(&frame);
            return false;
        }
        for (int plane = 0; plane < 3; ++plane) {
            frame->data[plane] = const_cast<uint8_t*>(held->plane(plane));
            frame->linesize[plane] = held->stride(plane);
        }
    } else {
        if (!c.scaler || c.scalerWidth != image.width() || c.scalerHeight != image.height()
            || c.scalerFormat != image.format()) {
            ffmpeg.sws_freeContext(c.scaler);
            c.scaler = ffmpeg.sws_getContext(image.width(), image.height(), avFormat(image.format()), settings_.width,
                                             settings_.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                             nullptr);
            c.scalerWidth = image.width();
            c.scalerHeight = image.height();
            c.scalerFormat = image.format();
        }
        if (!c.scaler || ffmpeg.av_frame_get_buffer(frame, 0) < 0) {
            ffmpeg.av_frame_free(&frame);
            return false;
        }
        const uint8_t* source[4] = {};
        int sourceStrides[4] = {};
        for (int plane = 0; plane < image.planeCount(); ++plane) {
            source[plane] = image.plane(plane);
            sourceStrides[plane] = image.stride(plane);
        }
        ffmpeg.sws_scale(c.scaler, source, sourceStrides, 0, image.height(), frame->data, frame->linesize);
    }

    const int status = ffmpeg.avcodec_send_frame(c.codec, frame);
    ffmpeg.av_frame_free(&frame);
    if (status < 0)
        return false;
    return deliverPackets();
}

bool H264CompressionSession::deliverPackets()
{
    Context& c = *context_;
    for (;;) {
        const int status = c.ffmpeg.avcodec_receive_packet(c.codec, c.packet);
        if (status == AVERROR(EAGAIN))
            return true;
        if (status < 0)
            return false;
        EncodedFrame encoded;
        encoded.keyFrame = (c.packet->flags & AV_PKT_FLAG_KEY) != 0;
        for (QByteArray& unit : splitAnnexB(c.packet->data, static_cast<size_t>(c.packet->size))) {
            const int type = unit.isEmpty() ? 0 : unit[0] & 0x1F;
            if (type == kNalSps && encoded.sps.isEmpty())
                encoded.sps = std::move(unit);
            else if (type == kNalPps && encoded.pps.isEmpty())
                encoded.pps = std::move(unit);
            else if (type != kNalSps && type != kNalPps)
                encoded.nalUnits.push_back(std::move(unit));
        }
        c.ffmpeg.av_packet_unref(c.packet);
        if (output_ && !c.invalid)
            output_(encoded);
    }
}

void H264CompressionSession::invalidate()
{
    context_->invalid = true;
}

std::vector<QByteArray> H264CompressionSession::splitAnnexB(const uint8_t* data, size_t size)
{
    std::vector<QByteArray> units;
    size_t unitStart = SIZE_MAX;
    size_t i = 0;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (unitStart != SIZE_MAX) {
                size_t end = i;
                while (end > unitStart && data[end - 1] == 0) // a 4-byte start code, or trailing zeros
                    --end;
                units.emplace_back(reinterpret_cast<const char*>(data + unitStart), static_cast<qsizetype>(end - unitStart));
            }
            i += 3;
            unitStart = i;
        } else {
            ++i;
        }
    }
    if (unitStart != SIZE_MAX && unitStart < size)
        units.emplace_back(reinterpret_cast<const char*>(data + unitStart), static_cast<qsizetype>(size - unitStart));
    return units;
}

} // namespace lc
