#include "app/capture/SampleStream.h"

#include "platform/foundation/MainQueue.h"

namespace lc {

void SampleStream::yield(const CaptureSample& sample)
{
    std::lock_guard lock(mutex_);
    if (end_)
        return;
    samples_.push_back(sample);
    dispatchLocked();
}

void SampleStream::finish()
{
    finishWith(std::nullopt);
}

void SampleStream::finish(const CaptureError& error)
{
    finishWith(error);
}

void SampleStream::finishWith(std::optional<CaptureError> error)
{
    std::lock_guard lock(mutex_);
    if (end_)
        return;
    end_ = End{std::move(error)};
    dispatchLocked();
}

void SampleStream::next(Handler handler)
{
    std::lock_guard lock(mutex_);
    waiting_ = std::move(handler);
    dispatchLocked();
}

void SampleStream::dispatchLocked()
{
    if (!waiting_)
        return;
    Element element;
    if (!samples_.empty()) {
        element = std::move(samples_.front());
        samples_.pop_front();
    } else if (end_) {
        element = *end_;
    } else {
        return;
    }
    MainQueue::async([handler = std::move(waiting_), element = std::move(element)] { handler(element); });
    waiting_ = nullptr;
}

bool SampleStream::isFinished() const
{
    std::lock_guard lock(mutex_);
    return end_.has_value();
}

size_t SampleStream::buffered() const
{
    std::lock_guard lock(mutex_);
    return samples_.size();
}

} // namespace lc
