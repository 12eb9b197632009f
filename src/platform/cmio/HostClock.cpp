#include "platform/cmio/HostClock.h"

#include <atomic>
#include <chrono>

#include <time.h>

namespace lc::cmio {
namespace detail {

// Shared between a timer's handle, its clock and the ticks waiting on its queue.
struct TimerState {
    std::mutex mutex;
    bool cancelled = false;
    std::function<void()> tick;
};

// A timer as its clock keeps it: where its ticks run and which deadline comes next.
struct TimerEntry {
    std::shared_ptr<TimerState> state;
    SerialQueue* queue = nullptr;
    std::uint64_t firstDeadline = 0;
    MediaTime interval;
    std::uint64_t index = 0;

    std::uint64_t deadline() const { return tickDeadline(firstDeadline, interval, index); }
    bool repeats() const { return interval.valid && interval.value > 0; }
};

std::shared_ptr<TimerEntry> makeEntry(SerialQueue& queue, std::uint64_t firstDeadline, MediaTime interval,
    std::function<void()> tick)
{
    auto entry = std::make_shared<TimerEntry>();
    entry->state = std::make_shared<TimerState>();
    entry->state->tick = std::move(tick);
    entry->queue = &queue;
    entry->firstDeadline = firstDeadline;
    entry->interval = interval;
    return entry;
}

} // namespace detail

namespace {

using detail::makeEntry;
using detail::TimerEntry;
using detail::TimerState;

HostClock* installedClock = nullptr;

class TimerHandle final : public HostTimer {
public:
    explicit TimerHandle(std::shared_ptr<TimerState> state, std::function<void()> forget)
        : state_(std::move(state)), forget_(std::move(forget))
    {
    }
    ~TimerHandle() override { cancel(); }
    void cancel() override
    {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->cancelled)
                return;
            state_->cancelled = true;
        }
        if (forget_)
            forget_();
    }

private:
    std::shared_ptr<TimerState> state_;
    std::function<void()> forget_;
};

std::uint64_t monotonicNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// Runs one tick unless the timer was cancelled since it was queued.
void runTick(const std::shared_ptr<TimerState>& state)
{
    std::function<void()> tick;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled)
            return;
        tick = state->tick;
    }
    tick();
}

} // namespace

HostClock& HostClock::shared()
{
    if (installedClock)
        return *installedClock;
    static SystemHostClock systemClock;
    return systemClock;
}

void HostClock::setShared(HostClock* clock)
{
    installedClock = clock;
}

std::uint64_t tickDeadline(std::uint64_t firstDeadlineNs, const MediaTime& interval, std::uint64_t index)
{
    if (!interval.valid || interval.timescale <= 0 || interval.value <= 0)
        return firstDeadlineNs;
    const auto offset = static_cast<unsigned __int128>(index) * static_cast<std::uint64_t>(interval.value)
        * 1'000'000'000u / static_cast<unsigned>(interval.timescale);
    return firstDeadlineNs + static_cast<std::uint64_t>(offset);
}

std::uint64_t SystemHostClock::nowNs() const
{
    return monotonicNowNs();
}

namespace {

// Waits on the timer's queue for its next deadline, then asks for the one after it (a cancelled timer asks
// no more) and ticks; the queue holds the one waiting tick, so ticks never pile up behind a slow one.
void scheduleTick(const std::shared_ptr<TimerEntry>& entry)
{
    // steady_clock is CLOCK_MONOTONIC here, the clock nowNs() reads.
    const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(entry->deadline())};
    entry->queue->asyncAt(deadline, [entry] {
        {
            std::lock_guard lock(entry->state->mutex);
            if (entry->state->cancelled)
                return;
        }
        if (entry->repeats()) {
            // Missed deadlines are skipped rather than run in a burst.
            const std::uint64_t now = monotonicNowNs();
            while (entry->deadline() <= now)
                ++entry->index;
            scheduleTick(entry);
        }
        runTick(entry->state);
    });
}

} // namespace

std::shared_ptr<HostTimer> SystemHostClock::startTimer(SerialQueue& queue, std::uint64_t firstDeadlineNs,
    MediaTime interval, std::function<void()> tick)
{
    auto entry = makeEntry(queue, firstDeadlineNs, interval, std::move(tick));
    scheduleTick(entry);
    return std::make_shared<TimerHandle>(entry->state, nullptr);
}

std::uint64_t ManualHostClock::nowNs() const
{
    std::lock_guard lock(mutex_);
    return nowNs_;
}

std::shared_ptr<HostTimer> ManualHostClock::startTimer(SerialQueue& queue, std::uint64_t firstDeadlineNs,
    MediaTime interval, std::function<void()> tick)
{
    auto entry = makeEntry(queue, firstDeadlineNs, interval, std::move(tick));
    auto state = entry->state;
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    timers_.emplace(id, std::move(entry));
    return std::make_shared<TimerHandle>(state, [this, id, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired())
            return;
        std::lock_guard lock(mutex_);
        timers_.erase(id);
    });
}

void ManualHostClock::advance(std::uint64_t byNs)
{
    std::uint64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        target = nowNs_ + byNs;
    }
    for (;;) {
        std::shared_ptr<TimerEntry> next;
        {
            std::lock_guard lock(mutex_);
            std::uint64_t earliest = UINT64_MAX;
            std::uint64_t nextId = 0;
            for (const auto& [id, entry] : timers_)
                if (entry->deadline() <= target && entry->deadline() < earliest) {
                    earliest = entry->deadline();
                    next = entry;
                    nextId = id;
                }
            if (!next) {
                nowNs_ = target;
                return;
            }
            nowNs_ = std::max(nowNs_, earliest);
            if (next->repeats())
                ++next->index;
            else
                timers_.erase(nextId);
        }
        next->queue->sync([state = next->state] { runTick(state); });
    }
}

int ManualHostClock::activeTimers() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(timers_.size());
}

} // namespace lc::cmio
