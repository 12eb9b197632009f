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
    if (width <= 0 || height <= 0)
        return;
    size_t total = 0;
    for (int p = 0; p < planeCount(); ++p) {
        strides_[p] = alignUp(planeWidthBytes(p), 32);
        offsets_[p] = total;
        total += static_cast<size_t>(strides_[p]) * planeHeight(p);
    }
    storage_ = std::make_shared<std::vector<uint8_t>>(total, 0);
    for (int p = 1; p < planeCount(); ++p)
        std::memset(storage_->data() + offsets_[p], 128, static_cast<size_t>(strides_[p]) * planeHeight(p));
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

const uint8_t* PixelBuffer::plane(int plane) const
{
    return storage_ ? storage_->data() + offsets_[plane] : nullptr;
}

uint8_t* PixelBuffer::mutablePlane(int plane)
{
    return storage_ ? storage_->data() + offsets_[plane] : nullptr;
}

} // namespace lc
