#include "platform/capture/FrameConverter.h"

#include "platform/media/AVPixelFormat.h"
#include "platform/media/FFmpeg.h"

#include <algorithm>
#include <cstring>

#include <thread>

namespace lc {

struct FrameConverter::Context {
    // Set by the first prepare().
    const FFmpeg* ffmpeg = nullptr;
    SwsContext* sws = nullptr;
    // The shape `sws` was made for.
    int width = 0, height = 0, outWidth = 0, outHeight = 0;
    AVPixelFormat in = AV_PIX_FMT_NONE, out = AV_PIX_FMT_NONE;
    int flags = 0;
    AVFrame* source = nullptr;
    AVFrame* target = nullptr;
    PixelBufferPool pool;

    ~Context()
    {
        if (!ffmpeg)
            return;
        ffmpeg->av_frame_free(&source);
        ffmpeg->av_frame_free(&target);
        ffmpeg->sws_freeContext(sws);
    }

    // A context for this shape, working on horizontal slices of the picture on several threads.
    bool prepare(int w, int h, AVPixelFormat from, int ow, int oh, AVPixelFormat to, int scaleFlags)
    {
        if (!ffmpeg) {
            ffmpeg = FFmpeg::shared();
            if (!ffmpeg)
                return false;
            source = ffmpeg->av_frame_alloc();
            target = ffmpeg->av_frame_alloc();
        }
        if (!source || !target)
            return false;
        if (sws && w == width && h == height && from == in && ow == outWidth && oh == outHeight && to == out &&
            scaleFlags == flags)
            return true;
        ffmpeg->sws_freeContext(sws);
        sws = ffmpeg->sws_alloc_context();
        if (!sws)
            return false;
        const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxSliceThreads));
        ffmpeg->av_opt_set_int(sws, "srcw", w, 0);
        ffmpeg->av_opt_set_int(sws, "srch", h, 0);
        ffmpeg->av_opt_set_int(sws, "src_format", from, 0);
        ffmpeg->av_opt_set_int(sws, "dstw", ow, 0);
        ffmpeg->av_opt_set_int(sws, "dsth", oh, 0);
        ffmpeg->av_opt_set_int(sws, "dst_format", to, 0);
        ffmpeg->av_opt_set_int(sws, "sws_flags", scaleFlags, 0);
        ffmpeg->av_opt_set_int(sws, "threads", threads, 0);
        if (ffmpeg->sws_init_context(sws, nullptr, nullptr) < 0) {
            ffmpeg->sws_freeContext(sws);
            sws = nullptr;
            return false;
        }
        width = w;
        height = h;
        in = from;
        outWidth = ow;
        outHeight = oh;
        out = to;
        flags = scaleFlags;
        return true;
    }

    static constexpr unsigned kMaxSliceThreads = 8;
};

FrameConverter::FrameConverter() : context_(std::make_unique<Context>()) {}

FrameConverter::~FrameConverter() = default;

namespace {

int evenDown(int value)
{
    return value & ~1;
}

int bytesPerPixel(PixelFormat format, int plane)
{
    return format == PixelFormat::BGRA ? 4 : (format == PixelFormat::NV12 && plane == 1 ? 2 : 1);
}

// Paints black what lies outside the rectangle (even coordinates): the bars of a fitted picture.
void blackenAround(PixelBuffer& picture, int x, int y, int w, int h)
{
    for (int p = 0; p < picture.planeCount(); ++p) {
        const bool chroma = p > 0 && picture.format() != PixelFormat::BGRA;
        const int value = chroma ? 128 : 0;
        const int pixelBytes = bytesPerPixel(picture.format(), p);
        const int shift = chroma ? 1 : 0;
        const size_t left = static_cast<size_t>(x >> shift) * pixelBytes;
        const size_t inside = static_cast<size_t>(w >> shift) * pixelBytes;
        const size_t rowBytes = static_cast<size_t>(picture.planeWidthBytes(p));
        const int top = y >> shift;
        const int bottom = (y + h) >> shift;
        uint8_t* plane = picture.mutablePlane(p);
        for (int row = 0; row < picture.planeHeight(p); ++row) {
            uint8_t* line = plane + static_cast<size_t>(row) * picture.stride(p);
            if (row < top || row >= bottom) {
                std::memset(line, value, rowBytes);
            } else {
                std::memset(line, value, left);
                std::memset(line + left + inside, value, rowBytes - std::min(rowBytes, left + inside));
            }
        }
    }
}

} // namespace

PixelBuffer FrameConverter::convert(const uint8_t* pixels, int stride, int width, int height, SourcePixelLayout layout,
                                    int outWidth, int outHeight, PixelFormat outFormat)
{
    if (outFormat != PixelFormat::BGRA) {
        // 4:2:0 needs even sizes for whole chroma samples.
        outWidth = evenDown(outWidth);
        outHeight = evenDown(outHeight);
    }
    if (!pixels || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return {};
    // Every pixel is written: a picture from the pool needs no clearing.
    PixelBuffer out = context_->pool.take(outWidth, outHeight, outFormat);
    if (!scaleInto(pixels, stride, width, height, layout, out, 0, 0, outWidth, outHeight))
        return {};
    return out;
}

PixelBuffer FrameConverter::convertFitted(const uint8_t* pixels, int stride, int width, int height,
                                          SourcePixelLayout layout, int outWidth, int outHeight, PixelFormat outFormat)
{
    if (outFormat != PixelFormat::BGRA) {
        outWidth = evenDown(outWidth);
        outHeight = evenDown(outHeight);
    }
    if (!pixels || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return {};
    int w = outWidth;
    int h = static_cast<int>(static_cast<qint64>(outWidth) * height / width);
    if (h > outHeight) {
        h = outHeight;
        w = static_cast<int>(static_cast<qint64>(outHeight) * width / height);
    }
    w = std::max(2, evenDown(w));
    h = std::max(2, evenDown(h));
    const int x = evenDown((outWidth - w) / 2);
    const int y = evenDown((outHeight - h) / 2);
    PixelBuffer out = context_->pool.take(outWidth, outHeight, outFormat);
    blackenAround(out, x, y, w, h);
    if (!scaleInto(pixels, stride, width, height, layout, out, x, y, w, h))
        return {};
    return out;
}

bool FrameConverter::scaleInto(const uint8_t* pixels, int stride, int width, int height, SourcePixelLayout layout,
                               PixelBuffer& out, int x, int y, int w, int h)
{
    const AVPixelFormat in = layout == SourcePixelLayout::BGRX ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB0;
    // Same-size conversion only changes colour, where the fast path is exact enough; scaling
    // down reads every source pixel with the area filter so that text stays legible.
    const int flags = (w == width && h == height) ? SWS_POINT : SWS_AREA;
    if (!context_->prepare(width, height, in, w, h, avPixelFormat(out.format()), flags))
        return false;

    // The frames view the caller's pixels and the picture's; libswscale refers to them, never frees them.
    const FFmpeg& ffmpeg = *context_->ffmpeg;
    auto keep = [&ffmpeg](AVFrame* frame, uint8_t* data, size_t size) {
        frame->buf[0] = ffmpeg.av_buffer_create(data, size, [](void*, uint8_t*) {}, nullptr, 0);
        return frame->buf[0] != nullptr;
    };
    AVFrame* source = context_->source;
    AVFrame* target = context_->target;
    source->format = in;
    source->width = width;
    source->height = height;
    source->data[0] = const_cast<uint8_t*>(pixels);
    source->linesize[0] = stride;
    target->format = avPixelFormat(out.format());
    target->width = w;
    target->height = h;
    for (int p = 0; p < out.planeCount(); ++p) {
        const bool chroma = p > 0 && out.format() != PixelFormat::BGRA;
        const int pixelBytes = bytesPerPixel(out.format(), p);
        const int px = chroma ? x / 2 : x;
        const int py = chroma ? y / 2 : y;
        target->data[p] = out.mutablePlane(p) + static_cast<size_t>(py) * out.stride(p) + static_cast<size_t>(px) * pixelBytes;
        target->linesize[p] = out.stride(p);
    }
    bool scaled = keep(source, const_cast<uint8_t*>(pixels), static_cast<size_t>(stride) * height) &&
                  keep(target, out.mutablePlane(0), static_cast<size_t>(out.stride(0)) * out.height()) &&
                  ffmpeg.sws_scale_frame(context_->sws, target, source) >= 0;
    ffmpeg.av_frame_unref(source);
    ffmpeg.av_frame_unref(target);
    return scaled;
}

} // namespace lc
