#include "platform/cmio/StreamBufferQueue.h"

namespace lc::cmio {

StreamBufferQueue::StreamBufferQueue(int capacity, Forwarder forwarder)
    : capacity_(capacity > 0 ? capacity : 1), forwarder_(std::move(forwarder))
{
}

int StreamBufferQueue::count() const
{
    std::lock_guard lock(mutex_);
    return inFlight_ + static_cast<int>(frames_.size());
}

bool StreamBufferQueue::isClosed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

bool StreamBufferQueue::enqueue(SampleBufferRef buffer)
{
    if (!buffer || !forwarder_)
        return false;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || inFlight_ >= capacity_)
            return false;
        ++inFlight_;
    }
    std::weak_ptr<StreamBufferQueue> weak = weak_from_this();
    const bool sent = forwarder_(std::move(buffer), [weak] {
        auto queue = weak.lock();
        if (!queue)
            return;
        {
            std::lock_guard lock(queue->mutex_);
            if (queue->inFlight_ > 0)
                --queue->inFlight_;
        }
        queue->altered();
    });
    if (!sent) {
        std::lock_guard lock(mutex_);
        if (inFlight_ > 0)
            --inFlight_;
        return false;
    }
    altered();
    return true;
}

SampleBufferRef StreamBufferQueue::dequeue()
{
    SampleBufferRef frame;
    {
        std::lock_guard lock(mutex_);
        if (frames_.empty())
            return nullptr;
        frame = std::move(frames_.front());
        frames_.pop_front();
    }
    altered();
    return frame;
}

bool StreamBufferQueue::push(SampleBufferRef buffer)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_ || static_cast<int>(frames_.size()) >= capacity_)
            return false;
        frames_.push_back(std::move(buffer));
    }
    altered();
    return true;
}

void StreamBufferQueue::setAlteredHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    alteredHandler_ = std::move(handler);
}

void StreamBufferQueue::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        inFlight_ = 0;
        frames_.clear();
    }
    altered();
}

void StreamBufferQueue::altered()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = alteredHandler_;
    }
    if (handler)
        handler();
}

} // namespace lc::cmio
