// Timers of the camera framework's host clock, manual and real.

#include "platform/cmio/HostClock.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace lc;
using namespace lc::cmio;

TEST(ManualHostClock, TicksAtExactRationalDeadlinesOnTheTimersQueue)
{
    ManualHostClock clock(5'000);
    SerialQueue queue("test.ticks");
    std::vector<std::uint64_t> times;
    std::atomic<bool> onQueue{true};
    auto timer = clock.startTimer(queue, clock.nowNs(), MediaTime::make(1, 30), [&] {
        times.push_back(clock.nowNs());
        if (!queue.isCurrent())
            onQueue = false;
    });
    clock.advance(1'000'000'000);
    ASSERT_EQ(times.size(), 31u);
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_EQ(times[k], 5'000 + k * 1'000'000'000 / 30);
    EXPECT_TRUE(onQueue);
    timer->cancel();
    clock.advance(1'000'000'000);
    EXPECT_EQ(times.size(), 31u);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ManualHostClock, OneShotTimersFireOnceAndDroppedHandlesCancel)
{
    ManualHostClock clock;
    SerialQueue queue("test.oneshot");
    int once = 0;
    int dropped = 0;
    auto timer = clock.startTimer(queue, clock.nowNs() + 10, MediaTime::invalid(), [&] { ++once; });
    clock.startTimer(queue, clock.nowNs() + 10, MediaTime::make(1, 1), [&] { ++dropped; });
    clock.advance(9);
    EXPECT_EQ(once, 0);
    clock.advance(1'000'000'000);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(dropped, 0);
}

TEST(SystemHostClock, TicksOnTheQueueAndNotAfterCancel)
{
    SystemHostClock clock;
    SerialQueue queue("test.system");
    std::atomic<int> fast{0};
    std::atomic<bool> onQueue{true};
    auto timer = clock.startTimer(queue, clock.nowNs(), MediaTime::make(1, 200), [&] {
        ++fast;
        if (!queue.isCurrent())
            onQueue = false;
    });
    ASSERT_TRUE(test::waitUntil([&] { return fast.load() >= 5; }));
    timer->cancel();
    queue.sync([] {});
    const int atCancel = fast.load();

    // A later one-shot timer on the same queue has fired: the cancelled one had every chance to tick.
    std::atomic<bool> later{false};
    auto marker = clock.startTimer(queue, clock.nowNs() + 30'000'000, MediaTime::invalid(), [&] { later = true; });
    ASSERT_TRUE(test::waitUntil([&] { return later.load(); }));
    EXPECT_EQ(fast.load(), atCancel);
    EXPECT_TRUE(onQueue);
}

TEST(SystemHostClock, DeadlinesMissedWhileTheQueueWasBusyAreSkippedNotRunInABurst)
{
    SystemHostClock clock;
    SerialQueue queue("test.busy");
    std::mutex mutex;
    std::vector<std::uint64_t> ticks;
    // Ten ticks a second; the queue is busy for the first half second, over five deadlines.
    constexpr std::uint64_t kIntervalNs = 100'000'000;
    queue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    const std::uint64_t start = clock.nowNs();
    auto timer = clock.startTimer(queue, start, MediaTime::make(1, 10), [&] {
        std::lock_guard lock(mutex);
        ticks.push_back(clock.nowNs());
    });
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return ticks.size() >= 4;
    }, 20000));
    timer->cancel();
    queue.sync([] {});

    // Each tick asks for the first deadline after its own time, so no two ticks share one interval of
    // the grid, however late the queue runs them (a tick that reads the clock just before a deadline and
    // is timed just after it shares the interval with the next: two at most). A burst of the missed
    // deadlines would put them all in the interval where the queue came free.
    std::lock_guard lock(mutex);
    std::map<std::uint64_t, int> perInterval;
    for (const std::uint64_t tick : ticks)
        ++perInterval[(tick - start) / kIntervalNs];
    for (const auto& [interval, count] : perInterval)
        EXPECT_LE(count, 2) << "interval " << interval;
}
