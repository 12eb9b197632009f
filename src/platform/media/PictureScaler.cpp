#include "platform/media/PictureScaler.h"

#include "platform/media/AVPixelFormat.h"
#include "platform/media/FFmpeg.h"

namespace lc {

struct PictureScaler::Context {
    SwsContext* sws = nullptr;
    ~Context()
    {
        if (sws)
            FFmpeg::shared()->sws_freeContext(sws);
    }
};

PictureScaler::PictureScaler() : context_(std::make_unique<Context>()) {}

PictureScaler::~PictureScaler() = default;

bool PictureScaler::scaleToBGRX(const PixelBuffer& picture, uint8_t* out, int outStride, int width, int height)
{
    if (!picture.isValid() || !out || width <= 0 || height <= 0 || picture.width() <= 0 || picture.height() <= 0)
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
    uint8_t* targets[4] = {out, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {outStride, 0, 0, 0};
    return ffmpeg->sws_scale(context_->sws, sources, strides, 0, picture.height(), targets, targetStrides)
        == height;
}

} // namespace lc
