#include "platform/media/PixelBuffer.h"

#include <cstring>

namespace lc {
namespace {

int alignUp(int value, int alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format) : width_(width), height_(height), format_(format)
{
    if (width > 0 && height > 0)
        allocate(true);
}

PixelBuffer PixelBuffer::wrap(int width, int height, PixelFormat format, const std::array<const uint8_t*, 3>& planes,
                              const std::array<int, 3>& strides, std::shared_ptr<const void> owner)
{
    PixelBuffer picture;
    if (width <= 0 || height <= 0 || !owner)
        return picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.format_ = format;
    for (int p = 0; p < picture.planeCount(); ++p) {
        if (!planes[p] || strides[p] < picture.planeWidthBytes(p))
            return PixelBuffer();
        // Never written through: mutablePlane() copies first.
        picture.planes_[p] = const_cast<uint8_t*>(planes[p]);
        picture.strides_[p] = strides[p];
    }
    picture.owner_ = std::move(owner);
    picture.viewsForeignPixels_ = true;
    return picture;
}

void PixelBuffer::allocate(bool fill, const std::function<std::shared_ptr<uint8_t[]>(size_t)>& storageOf)
{
    size_t total = 0;
    std::array<size_t, 3> offsets{};
    for (int p = 0; p < planeCount(); ++p) {
        strides_[p] = alignUp(planeWidthBytes(p), 32);
        offsets[p] = total;
        total += static_cast<size_t>(strides_[p]) * planeHeight(p);
    }
    std::shared_ptr<uint8_t[]> storage = storageOf ? storageOf(total) : std::shared_ptr<uint8_t[]>(new uint8_t[total]);
    for (int p = 0; p < planeCount(); ++p)
        planes_[p] = storage.get() + offsets[p];
    if (fill) {
        std::memset(storage.get(), 0, offsets[1] ? offsets[1] : total);
        for (int p = 1; p < planeCount(); ++p)
            std::memset(planes_[p], 128, static_cast<size_t>(strides_[p]) * planeHeight(p));
    }
    owner_ = std::move(storage);
    viewsForeignPixels_ = false;
}

int PixelBuffer::planeCount() const
{
    switch (format_) {
    case PixelFormat::I420:
        return 3;
    case PixelFormat::NV12:
        return 2;
    case PixelFormat::BGRA:
        return 1;
    }
    return 0;
}

int PixelBuffer::planeWidthBytes(int plane) const
{
    const int chromaWidth = (width_ + 1) / 2;
    switch (format_) {
    case PixelFormat::I420:
        return plane == 0 ? width_ : chromaWidth;
    case PixelFormat::NV12:
        return plane == 0 ? width_ : chromaWidth * 2;
    case PixelFormat::BGRA:
        return width_ * 4;
    }
    return 0;
}

int PixelBuffer::planeHeight(int plane) const
{
    return plane == 0 || format_ == PixelFormat::BGRA ? height_ : (height_ + 1) / 2;
}

uint8_t* PixelBuffer::mutablePlane(int plane)
{
    if (!owner_)
        return nullptr;
    if (viewsForeignPixels_) {
        const std::shared_ptr<const void> keep = owner_;
        const std::array<uint8_t*, 3> from = planes_;
        const std::array<int, 3> fromStrides = strides_;
        allocate(false);
        for (int p = 0; p < planeCount(); ++p)
            for (int row = 0; row < planeHeight(p); ++row)
                std::memcpy(planes_[p] + static_cast<size_t>(row) * strides_[p],
                            from[p] + static_cast<size_t>(row) * fromStrides[p], planeWidthBytes(p));
    }
    return planes_[plane];
}

bool PixelBuffer::isContiguous() const
{
    return owner_ && !viewsForeignPixels_;
}

struct PixelBufferPool::Blocks {
    // Free blocks kept beyond this many are released: a consumer holding frames longer than usual
    // should not leave the pool bigger for good.
    static constexpr size_t kMaxFree = 4;

    std::mutex mutex;
    size_t blockSize = 0;
    std::vector<std::unique_ptr<uint8_t[]>> free;
    int allocated = 0;
};

PixelBufferPool::PixelBufferPool() : blocks_(std::make_shared<Blocks>()) {}

PixelBufferPool::~PixelBufferPool() = default;

PixelBuffer PixelBufferPool::take(int width, int height, PixelFormat format)
{
    PixelBuffer picture;
    if (width <= 0 || height <= 0)
        return picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.format_ = format;
    const std::weak_ptr<Blocks> weak = blocks_;
    picture.allocate(false, [this, weak](size_t size) {
        std::unique_ptr<uint8_t[]> block;
        {
            std::lock_guard lock(blocks_->mutex);
            if (blocks_->blockSize != size) {
                blocks_->free.clear();
                blocks_->blockSize = size;
                blocks_->allocated = 0;
            }
            if (!blocks_->free.empty()) {
                block = std::move(blocks_->free.back());
                blocks_->free.pop_back();
            } else {
                ++blocks_->allocated;
            }
        }
        if (!block)
            block.reset(new uint8_t[size]);
        return std::shared_ptr<uint8_t[]>(block.release(), [weak, size](uint8_t* pixels) {
            std::unique_ptr<uint8_t[]> returned(pixels);
            if (const auto blocks = weak.lock()) {
                std::lock_guard lock(blocks->mutex);
                if (blocks->blockSize == size && blocks->free.size() < Blocks::kMaxFree)
                    blocks->free.push_back(std::move(returned));
                else if (blocks->blockSize == size)
                    --blocks->allocated;
            }
        });
    });
    return picture;
}

int PixelBufferPool::allocatedCount() const
{
    std::lock_guard lock(blocks_->mutex);
    return blocks_->allocated;
}

} // namespace lc
