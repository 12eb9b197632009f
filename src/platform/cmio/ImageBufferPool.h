#pragma once

// Reuses image buffers of one size and format. A buffer goes back to the pool when its last holder lets
// go of it; with an allocation threshold the pool refuses to have more buffers out at once.

#include "platform/cmio/ImageBuffer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc::cmio {

class ImageBufferPool {
public:
    enum class Result : int {
        success = 0,
        wouldExceedAllocationThreshold = 1,
        allocationFailed = 2,
    };

    ImageBufferPool(int width, int height, FourCharCode format);

    struct Created {
        Result result = Result::allocationFailed;
        std::shared_ptr<ImageBuffer> buffer;
    };
    // A free buffer, or a new one while fewer than `allocationThreshold` buffers exist (no limit without one).
    Created createBuffer(std::optional<int> allocationThreshold = std::nullopt);

    int width() const { return width_; }
    int height() const { return height_; }
    FourCharCode pixelFormat() const { return format_; }
    // Buffers made so far (held or free).
    int allocatedCount() const;

private:
    int width_;
    int height_;
    FourCharCode format_;
    mutable std::mutex mutex_;
    // The pool holds one reference to each buffer; a buffer is free when that is the only one.
    std::vector<std::shared_ptr<ImageBuffer>> buffers_;
};

} // namespace lc::cmio
