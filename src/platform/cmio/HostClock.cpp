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
    bool tickQueued = false;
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

// Runs one tick unless the timer was cancelled since it was queued.
void runTick(const std::shared_ptr<TimerState>& state)
{
    std::function<void()> tick;
    {
        std::lock_guard lock(state->mutex);
        state->tickQueued = false;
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

SystemHostClock::SystemHostClock() : thread_([this] { run(); }) {}

SystemHostClock::~SystemHostClock()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::uint64_t SystemHostClock::nowNs() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::shared_ptr<HostTimer> SystemHostClock::startTimer(SerialQueue& queue, std::uint64_t firstDeadlineNs,
    MediaTime interval, std::function<void()> tick)
{
    auto entry = makeEntry(queue, firstDeadlineNs, interval, std::move(tick));
    auto state = entry->state;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        timers_.emplace(id, std::move(entry));
    }
    changed_.notify_all();
    return std::make_shared<TimerHandle>(state, [this, id, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired())
            return;
        std::lock_guard lock(mutex_);
        timers_.erase(id);
    });
}

void SystemHostClock::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::uint64_t earliest = UINT64_MAX;
        for (const auto& [id, entry] : timers_)
            earliest = std::min(earliest, entry->deadline());
        const std::uint64_t now = nowNs();
        if (earliest > now) {
            if (earliest == UINT64_MAX)
                changed_.wait(lock);
            else
                // steady_clock is CLOCK_MONOTONIC here, the clock nowNs() reads.
                changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(earliest)));
            continue;
        }
        for (auto it = timers_.begin(); it != timers_.end();) {
            auto& entry = *it->second;
            if (entry.deadline() > now) {
                ++it;
                continue;
            }
            bool queueTick = false;
            {
                std::lock_guard stateLock(entry.state->mutex);
                if (!entry.state->cancelled && !entry.state->tickQueued)
                    queueTick = entry.state->tickQueued = true;
            }
            if (queueTick)
                entry.queue->async([state = entry.state] { runTick(state); });
            if (!entry.repeats()) {
                it = timers_.erase(it);
                continue;
            }
            // Missed deadlines are skipped rather than run in a burst.
            while (entry.deadline() <= now)
                ++entry.index;
            ++it;
        }
    }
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
        {
            std::lock_guard stateLock(next->state->mutex);
            next->state->tickQueued = true;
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
