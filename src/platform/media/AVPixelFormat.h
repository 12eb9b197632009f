#pragma once

// The libav name of each of our picture formats, for the code that hands pictures to libswscale.

#include "platform/media/PixelBuffer.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace lc {

inline AVPixelFormat avPixelFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::I420: return AV_PIX_FMT_YUV420P;
    case PixelFormat::NV12: return AV_PIX_FMT_NV12;
    case PixelFormat::BGRA: return AV_PIX_FMT_BGRA;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace lc
