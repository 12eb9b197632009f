#include "platform/cmio/ImageBufferPool.h"

namespace lc::cmio {

ImageBufferPool::ImageBufferPool(int width, int height, FourCharCode format)
    : width_(width), height_(height), format_(format)
{
}

ImageBufferPool::Created ImageBufferPool::createBuffer(std::optional<int> allocationThreshold)
{
    std::lock_guard lock(mutex_);
    // Only the pool hands out references, under this lock, so a count of one cannot grow behind our back.
    for (const auto& buffer : buffers_)
        if (buffer.use_count() == 1)
            return {Result::success, buffer};
    if (allocationThreshold && static_cast<int>(buffers_.size()) >= *allocationThreshold)
        return {Result::wouldExceedAllocationThreshold, nullptr};
    auto buffer = ImageBuffer::allocate(width_, height_, format_);
    if (!buffer)
        return {Result::allocationFailed, nullptr};
    buffers_.push_back(buffer);
    return {Result::success, std::move(buffer)};
}

int ImageBufferPool::allocatedCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(buffers_.size());
}

} // namespace lc::cmio
