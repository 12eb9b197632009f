#pragma once

// Writes a frame into an output's memory in the output's format and size: a straight row copy when they
// already match (BGRA to BGRA/BGRx at the same size), libswscale otherwise. One converter per output
// thread; it keeps its scaling context between frames of the same shape.

#include "platform/cmio/ImageBuffer.h"

#include <cstdint>
#include <memory>

namespace lc::cmio {

class OutputConverter {
public:
    enum class Target { bgra, yuyv };

    OutputConverter();
    ~OutputConverter();
    OutputConverter(const OutputConverter&) = delete;
    OutputConverter& operator=(const OutputConverter&) = delete;

    // False when the frame's pixel format is one this program cannot read.
    bool convert(const ImageBuffer& frame, std::uint8_t* destination, int destinationStride, Target target, int width,
        int height);

    static bool canRead(FourCharCode pixelFormat);

private:
    struct Scaler;
    std::unique_ptr<Scaler> scaler_;
};

} // namespace lc::cmio
