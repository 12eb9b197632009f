#include "platform/cmio/OutputConverter.h"

#include "platform/media/FFmpeg.h"

#include <algorithm>
#include <cstring>

namespace lc::cmio {
namespace {

AVPixelFormat sourceFormat(FourCharCode format)
{
    if (format == pixelFormat::bgra)
        return AV_PIX_FMT_BGRA;
    if (format == pixelFormat::nv12FullRange || format == pixelFormat::nv12VideoRange)
        return AV_PIX_FMT_NV12;
    if (format == pixelFormat::i420)
        return AV_PIX_FMT_YUV420P;
    return AV_PIX_FMT_NONE;
}

} // namespace

struct OutputConverter::Scaler {
    SwsContext* context = nullptr;
    ~Scaler()
    {
        if (context)
            FFmpeg::shared()->sws_freeContext(context);
    }
};

OutputConverter::OutputConverter() : scaler_(std::make_unique<Scaler>()) {}

OutputConverter::~OutputConverter() = default;

bool OutputConverter::canRead(FourCharCode pixelFormat)
{
    return sourceFormat(pixelFormat) != AV_PIX_FMT_NONE;
}

bool OutputConverter::convert(const ImageBuffer& frame, std::uint8_t* destination, int destinationStride, Target target,
    int width, int height)
{
    const AVPixelFormat from = sourceFormat(frame.pixelFormat());
    if (from == AV_PIX_FMT_NONE || !destination)
        return false;
    if (from == AV_PIX_FMT_BGRA && target == Target::bgra && frame.width() == width && frame.height() == height) {
        const auto rowBytes = static_cast<std::size_t>(width) * 4;
        // Rows without padding on both sides: one copy, which the C library makes with streaming stores for
        // a picture this large (row by row, every row is read into the cache before it is written).
        if (static_cast<std::size_t>(destinationStride) == rowBytes && static_cast<std::size_t>(frame.bytesPerRow()) == rowBytes) {
            std::memcpy(destination, frame.baseAddress(), rowBytes * static_cast<std::size_t>(height));
            return true;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + static_cast<std::size_t>(y) * destinationStride,
                frame.baseAddress() + static_cast<std::size_t>(y) * frame.bytesPerRow(), rowBytes);
        return true;
    }
    const FFmpeg* ffmpeg = FFmpeg::shared();
    if (!ffmpeg)
        return false;
    const AVPixelFormat to = target == Target::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUYV422;
    scaler_->context = ffmpeg->sws_getCachedContext(scaler_->context, frame.width(), frame.height(), from, width,
        height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_->context)
        return false;
    // Full-range NV12 ('420f') must not be stretched as if it were video range.
    const int* coefficients = ffmpeg->sws_getCoefficients(SWS_CS_ITU709);
    const int sourceFullRange = frame.pixelFormat() == pixelFormat::nv12VideoRange || from == AV_PIX_FMT_YUV420P ? 0 : 1;
    ffmpeg->sws_setColorspaceDetails(scaler_->context, coefficients, sourceFullRange, coefficients,
        target == Target::bgra ? 1 : 0, 0, 1 << 16, 1 << 16);

    const std::uint8_t* sourcePlanes[4]{};
    int sourceStrides[4]{};
    for (int plane = 0; plane < std::min(frame.planeCount(), 3); ++plane) {
        sourcePlanes[plane] = frame.baseAddress(plane);
        sourceStrides[plane] = frame.bytesPerRow(plane);
    }
    std::uint8_t* targetPlanes[4]{destination};
    int targetStrides[4]{destinationStride};
    return ffmpeg->sws_scale(scaler_->context, sourcePlanes, sourceStrides, 0, frame.height(), targetPlanes,
               targetStrides)
        == height;
}

} // namespace lc::cmio
