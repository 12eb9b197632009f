#include "platform/capture/FrameConverter.h"

#include "platform/media/AVPixelFormat.h"

#include <algorithm>

extern "C" {
#include <libswscale/swscale.h>
}

namespace lc {

struct FrameConverter::Context {
    SwsContext* sws = nullptr;
    ~Context() { sws_freeContext(sws); }
};

FrameConverter::FrameConverter() : context_(std::make_unique<Context>()) {}

FrameConverter::~FrameConverter() = default;

namespace {

int evenDown(int value)
{
    return value & ~1;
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
    PixelBuffer out(outWidth, outHeight, outFormat);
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
    PixelBuffer out(outWidth, outHeight, outFormat);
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
    context_->sws = sws_getCachedContext(context_->sws, width, height, in, w, h, avPixelFormat(out.format()), flags,
                                         nullptr, nullptr, nullptr);
    if (!context_->sws)
        return false;
    const uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    for (int p = 0; p < out.planeCount(); ++p) {
        const bool chroma = p > 0 && out.format() != PixelFormat::BGRA;
        const int bytesPerPixel = out.format() == PixelFormat::BGRA ? 4 : (out.format() == PixelFormat::NV12 && p == 1 ? 2 : 1);
        const int px = chroma ? x / 2 : x;
        const int py = chroma ? y / 2 : y;
        dst[p] = out.mutablePlane(p) + static_cast<size_t>(py) * out.stride(p) + static_cast<size_t>(px) * bytesPerPixel;
        dstStride[p] = out.stride(p);
    }
    sws_scale(context_->sws, src, srcStride, 0, height, dst, dstStride);
    return true;
}

} // namespace lc
