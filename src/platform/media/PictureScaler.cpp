#include "platform/media/PictureScaler.h"

#include "platform/media/AVPixelFormat.h"
#include "platform/media/FFmpeg.h"

#include <cstring>

namespace lc {

struct PictureScaler::Context {
    SwsContext* sws = nullptr;
    // Where pictures converted at their own size land first (see scaleToBGRX).
    AVFrame* padded = nullptr;
    ~Context()
    {
        if (sws)
            FFmpeg::shared()->sws_freeContext(sws);
        if (padded)
            FFmpeg::shared()->av_frame_free(&padded);
    }
};

PictureScaler::PictureScaler() : context_(std::make_unique<Context>()) {}

PictureScaler::~PictureScaler() = default;

bool PictureScaler::scaleToBGRX(const PixelBuffer& picture, uint8_t* out, int outStride, int width, int height)
{
    if (!picture.isValid() || !out || width <= 0 || height <= 0 || picture.width() <= 0 || picture.height() <= 0
        || outStride < width * 4)
        return false;
    const FFmpeg* ffmpeg = FFmpeg::shared();
    if (!ffmpeg)
        return false;
    // Bilinear: as sharp as the picture allows at screen sizes, and cheap enough for every frame.
    context_->sws = ffmpeg->sws_getCachedContext(context_->sws, picture.width(), picture.height(),
                                                 avPixelFormat(picture.format()), width, height, AV_PIX_FMT_BGRA,
                                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_->sws)
        return false;
    const uint8_t* sources[4] = {picture.plane(0), picture.plane(1), picture.plane(2), nullptr};
    const int strides[4] = {picture.stride(0), picture.stride(1), picture.stride(2), 0};
    if (width != picture.width() || height != picture.height()) {
        uint8_t* targets[4] = {out, nullptr, nullptr, nullptr};
        const int targetStrides[4] = {outStride, 0, 0, 0};
        return ffmpeg->sws_scale(context_->sws, sources, strides, 0, picture.height(), targets, targetStrides)
            == height;
    }
    // At the picture's own size libswscale converts without scaling, and those converters write whole
    // blocks of pixels, past the end of a row whose width is not a multiple of their block (a 360-pixel
    // row takes 368): into memory of the caller's, the last row would overrun it. They write into a frame
    // FFmpeg allocated with that room, and the rows are copied out.
    AVFrame*& padded = context_->padded;
    if (padded && (padded->width != width || padded->height != height))
        ffmpeg->av_frame_free(&padded);
    if (!padded) {
        padded = ffmpeg->av_frame_alloc();
        if (!padded)
            return false;
        padded->width = width;
        padded->height = height;
        padded->format = AV_PIX_FMT_BGRA;
        if (ffmpeg->av_frame_get_buffer(padded, 0) < 0) {
            ffmpeg->av_frame_free(&padded);
            return false;
        }
    }
    if (ffmpeg->sws_scale(context_->sws, sources, strides, 0, picture.height(), padded->data, padded->linesize)
        != height)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < height; ++row)
        std::memcpy(out + static_cast<std::ptrdiff_t>(row) * outStride,
                    padded->data[0] + static_cast<std::ptrdiff_t>(row) * padded->linesize[0], rowBytes);
    return true;
}

} // namespace lc
