#pragma once

// Draws a decoded picture (I420, NV12 or BGRA) into 32-bit BGRX memory of any size in one pass of
// libswscale: the colour conversion and the scaling read the decoder's own planes and write straight
// into the memory the caller shows, so no copy of the picture is made on the way (at the picture's own
// size the rows pass through a padded frame of the scaler's: see scaleToBGRX). Keeps its scaling
// context between pictures of the same shape; one scaler per thread.

#include "platform/media/PixelBuffer.h"

#include <cstdint>
#include <memory>

namespace lc {

class PictureScaler {
public:
    PictureScaler();
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // Scales `picture` to `width` x `height` into `out` (rows `outStride` bytes apart, B G R and an opaque A in memory,
    // which is QImage::Format_RGB32 on this machine). Nothing is written outside those rows' first `width` x 4
    // bytes. False when the picture or the sizes are unusable.
    bool scaleToBGRX(const PixelBuffer& picture, uint8_t* out, int outStride, int width, int height);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace lc
