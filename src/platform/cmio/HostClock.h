#pragma once

// The host clock of the camera framework: nanoseconds of CLOCK_MONOTONIC (the clock PipeWire stamps
// buffers with), and strict repeating timers that run their handler on a serial queue.
//
// Tests install a ManualHostClock: time stands still until advance(), which runs every due tick on the
// timer's queue before it returns, so frame counts and time stamps are exact.

#include "platform/cmio/MediaTime.h"
#include "platform/foundation/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace lc::cmio {

namespace detail {
struct TimerEntry;
}

class HostTimer {
public:
    virtual ~HostTimer() = default;
    // After cancel() returns no tick starts any more (a tick already running finishes).
    virtual void cancel() = 0;
};

class HostClock {
public:
    virtual ~HostClock() = default;
    virtual std::uint64_t nowNs() const = 0;
    // Runs `tick` on `queue` at `firstDeadlineNs` and then every `interval` after it (deadlines do not drift;
    // a tick still waiting on its queue is not queued twice). An invalid interval fires once.
    virtual std::shared_ptr<HostTimer> startTimer(SerialQueue& queue, std::uint64_t firstDeadlineNs,
        MediaTime interval, std::function<void()> tick) = 0;

    MediaTime now() const { return MediaTime::fromNanoseconds(nowNs()); }

    static HostClock& shared();
    // Tests install their own clock; nullptr restores the system one.
    static void setShared(HostClock* clock);
};

// The deadline of tick `index` of a timer: exact for rational intervals such as 1/30 s.
std::uint64_t tickDeadline(std::uint64_t firstDeadlineNs, const MediaTime& interval, std::uint64_t index);

// Each timer waits on its own queue (SerialQueue::asyncAt) for its next deadline, so that a tick wakes
// one thread, the queue's.
class SystemHostClock final : public HostClock {
public:
    std::uint64_t nowNs() const override;
    std::shared_ptr<HostTimer> startTimer(SerialQueue& queue, std::uint64_t firstDeadlineNs, MediaTime interval,
        std::function<void()> tick) override;
};

class ManualHostClock final : public HostClock {
public:
    explicit ManualHostClock(std::uint64_t startNs = 1'000'000'000) : nowNs_(startNs) {}
    std::uint64_t nowNs() const override;
    std::shared_ptr<HostTimer> startTimer(SerialQueue& queue, std::uint64_t firstDeadlineNs, MediaTime interval,
        std::function<void()> tick) override;
    // Moves time forward, running each due tick in deadline order on its queue (waiting for it).
    void advance(std::uint64_t byNs);
    int activeTimers() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t nowNs_;
    std::map<std::uint64_t, std::shared_ptr<detail::TimerEntry>> timers_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace lc::cmio
