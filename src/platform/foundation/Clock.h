#pragma once

// Time for timers and time-outs. Application code schedules through Clock::shared(); tests swap in a
// ManualClock and move time forward by hand, so that 12 s heartbeats and 90 s retries run instantly.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace lc {

using Duration = std::chrono::milliseconds;

class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;

    // Monotonic time since an arbitrary start.
    virtual Duration now() const = 0;
    // Runs `fire` on the main thread after `delay`, then every `interval` when it is above zero.
    virtual TimerId schedule(Duration delay, Duration interval, std::function<void()> fire) = 0;
    // After cancel() returns, the timer never fires again. Unknown ids are ignored.
    virtual void cancel(TimerId id) = 0;

    static Clock& shared();
    // Tests install their own clock; nullptr restores the system clock.
    static void setShared(Clock* clock);
};

// Qt timers on the main thread.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    Duration now() const override;
    TimerId schedule(Duration delay, Duration interval, std::function<void()> fire) override;
    void cancel(TimerId id) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Time stands still until advance() is called; due timers fire in order of their due time.
class ManualClock final : public Clock {
public:
    Duration now() const override { return now_; }
    TimerId schedule(Duration delay, Duration interval, std::function<void()> fire) override;
    void cancel(TimerId id) override;
    void advance(Duration by);
    int pendingTimers() const { return static_cast<int>(timers_.size()); }

private:
    struct Entry {
        Duration due;
        Duration interval;
        std::shared_ptr<std::function<void()>> fire;
    };
    Duration now_{0};
    TimerId nextId_ = 1;
    std::map<TimerId, Entry> timers_;
};

// A timer owned by an object: stops when it is destroyed. Main thread only.
class Timer {
public:
    explicit Timer(Clock* clock = nullptr) : fixedClock_(clock) {}
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // First fire after `interval`; restarts the timer when it is already running.
    void start(Duration interval, bool repeats, std::function<void()> fire);
    void stop();
    bool isActive() const { return id_ != 0; }

private:
    Clock* fixedClock_;
    Clock* clock_ = nullptr;
    Clock::TimerId id_ = 0;
    bool repeats_ = false;
};

} // namespace lc
