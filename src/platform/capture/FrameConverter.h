#pragma once

// Converts captured pictures (32-bit BGRx/RGBx as X11 and PipeWire give them) to the stream's
// format and size with libswscale. Keeps its scaling context between calls of the same shape; one
// converter per thread.

#include "platform/media/PixelBuffer.h"

#include <cstdint>
#include <memory>

namespace lc {

enum class SourcePixelLayout { BGRX, RGBX };

class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // An invalid buffer when the sizes or the format cannot be converted.
    PixelBuffer convert(const uint8_t* pixels, int stride, int width, int height, SourcePixelLayout layout,
                        int outWidth, int outHeight, PixelFormat outFormat);
    // Like convert(), but fitted inside the output size with the aspect ratio kept; the bars are black.
    PixelBuffer convertFitted(const uint8_t* pixels, int stride, int width, int height, SourcePixelLayout layout,
                              int outWidth, int outHeight, PixelFormat outFormat);

private:
    bool scaleInto(const uint8_t* pixels, int stride, int width, int height, SourcePixelLayout layout, PixelBuffer& out,
                   int x, int y, int w, int h);

    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace lc
