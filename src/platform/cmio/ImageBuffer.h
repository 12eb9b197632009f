#pragma once

// A picture in shared memory: size, pixel format and up to three planes inside one SharedMemory block.
// Buffers are handed around as shared pointers; the last holder gives the block back (to its pool, or to
// the process that sent it, through the release handler).

#include "platform/cmio/FourCharCode.h"
#include "platform/cmio/SharedMemory.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lc::cmio {

namespace pixelFormat {
// 32-bit blue, green, red, alpha in memory order.
constexpr FourCharCode bgra = makeFourCharCode("BGRA");
// Y plane, then interleaved Cb Cr at half size each way; full range.
constexpr FourCharCode nv12FullRange = makeFourCharCode("420f");
// The same with video range.
constexpr FourCharCode nv12VideoRange = makeFourCharCode("420v");
// Y, Cb and Cr planes, the chroma planes at half size each way.
constexpr FourCharCode i420 = makeFourCharCode("y420");
} // namespace pixelFormat

struct ImagePlane {
    std::size_t offset = 0;
    int bytesPerRow = 0;
    int height = 0;

    bool operator==(const ImagePlane&) const = default;
};

class ImageBuffer {
public:
    // A new buffer in a fresh block for one of the known formats; rows aligned to 64 bytes.
    static std::shared_ptr<ImageBuffer> allocate(int width, int height, FourCharCode format);
    // A buffer over planes in `memory`; nullptr (and `error`) when a plane does not fit in it. Formats this
    // program does not know are accepted as they are: only their bounds are checked.
    static std::shared_ptr<ImageBuffer> wrap(std::shared_ptr<SharedMemory> memory, int width, int height,
        FourCharCode format, std::vector<ImagePlane> planes, QString* error);
    // The planes a known format has at this size (empty for an unknown format).
    static std::vector<ImagePlane> layout(int width, int height, FourCharCode format);

    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    FourCharCode pixelFormat() const { return format_; }
    int planeCount() const { return static_cast<int>(planes_.size()); }
    const ImagePlane& plane(int index) const { return planes_[static_cast<std::size_t>(index)]; }
    const std::vector<ImagePlane>& planes() const { return planes_; }
    int bytesPerRow(int planeIndex = 0) const { return plane(planeIndex).bytesPerRow; }
    const std::uint8_t* baseAddress(int planeIndex = 0) const;
    // nullptr when the block is read-only (a buffer received from another process).
    std::uint8_t* mutableBaseAddress(int planeIndex = 0);
    const std::shared_ptr<SharedMemory>& memory() const { return memory_; }

    // Called once, on whichever thread drops the last reference.
    void setReleaseHandler(std::function<void()> handler) { releaseHandler_ = std::move(handler); }

private:
    ImageBuffer(std::shared_ptr<SharedMemory> memory, int width, int height, FourCharCode format,
        std::vector<ImagePlane> planes);

    std::shared_ptr<SharedMemory> memory_;
    int width_;
    int height_;
    FourCharCode format_;
    std::vector<ImagePlane> planes_;
    std::function<void()> releaseHandler_;
};

} // namespace lc::cmio
