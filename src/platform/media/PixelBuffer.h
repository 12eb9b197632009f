#pragma once

// A picture in memory: planes, strides, size, pixel format and a presentation time. Copies share the
// pixels (like a retained CVPixelBuffer); mutablePlane() is for the producer before it hands it on.
// A picture can also view pixels another owner keeps (a decoder's frame) without copying them; such a
// picture is read-only, and mutablePlane() first gives that copy pixels of its own.

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lc {

enum class PixelFormat {
    I420, // 8-bit Y, then U and V at half size each way (what H.264 encoders and decoders use)
    NV12, // 8-bit Y, then interleaved UV at half size
    BGRA, // 32-bit B, G, R, A in memory order (what X11 capture and QImage::Format_ARGB32 give)
};

class PixelBuffer {
public:
    PixelBuffer() = default;
    // Allocates a picture; strides are the width in bytes rounded up to 32. Zeroed for Y and BGRA,
    // 128 for the chroma planes (a black picture).
    PixelBuffer(int width, int height, PixelFormat format);

    // Views planes that `owner` keeps alive; the last copy of the picture releases `owner`.
    static PixelBuffer wrap(int width, int height, PixelFormat format, const std::array<const uint8_t*, 3>& planes,
                            const std::array<int, 3>& strides, std::shared_ptr<const void> owner);

    bool isValid() const { return owner_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    int planeCount() const;
    int planeWidthBytes(int plane) const;
    int planeHeight(int plane) const;
    int stride(int plane) const { return strides_[plane]; }
    const uint8_t* plane(int plane) const { return planes_[plane]; }
    uint8_t* mutablePlane(int plane);
    // True when the planes lie one after another in one block of this picture's own; pictures viewing
    // another owner's pixels make no such promise.
    bool isContiguous() const;

    // Presentation time in microseconds, in whatever time base the producer uses.
    qint64 timestampUs() const { return timestampUs_; }
    void setTimestampUs(qint64 timestamp) { timestampUs_ = timestamp; }

private:
    friend class PixelBufferPool;
    // Lays out the planes; `storage` gives a block of the byte count asked for (new memory when empty).
    void allocate(bool fill, const std::function<std::shared_ptr<uint8_t[]>(size_t)>& storage = {});

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::I420;
    std::array<int, 3> strides_{};
    std::array<uint8_t*, 3> planes_{};
    std::shared_ptr<const void> owner_;
    bool viewsForeignPixels_ = false;
    qint64 timestampUs_ = 0;
};

// Hands out pictures of one size and format whose pixels come back to the pool when their last copy is
// gone, so that a producer of many frames allocates a few blocks and never clears them: a picture from
// the pool holds whatever its previous user left, and the producer writes all of it. Any thread may take
// and release; pictures may outlive the pool.
class PixelBufferPool {
public:
    PixelBufferPool();
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    // A picture of that shape; a shape of another byte size lets the blocks of the old one go.
    PixelBuffer take(int width, int height, PixelFormat format);
    // Blocks made since the shape last changed (in use or free).
    int allocatedCount() const;

private:
    struct Blocks;
    std::shared_ptr<Blocks> blocks_;
};

} // namespace lc
