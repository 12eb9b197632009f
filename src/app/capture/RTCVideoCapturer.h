#pragma once

// Hands captured frames to a WebRTC video source (its delegate). The delegate can be cleared from
// another thread than the one delivering frames.

#include "platform/webrtc/MediaStream.h"

#include <memory>
#include <mutex>

namespace lc {

class RTCVideoCapturer {
public:
    explicit RTCVideoCapturer(std::shared_ptr<VideoSource> delegate) : delegate_(std::move(delegate)) {}

    std::shared_ptr<VideoSource> delegate() const
    {
        std::lock_guard lock(mutex_);
        return delegate_;
    }
    void setDelegate(std::shared_ptr<VideoSource> delegate)
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }
    // False when there is no delegate and the frame went nowhere.
    bool captureFrame(const PixelBuffer& frame)
    {
        auto target = delegate();
        if (!target)
            return false;
        target->pushFrame(frame);
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<VideoSource> delegate_;
};

} // namespace lc
