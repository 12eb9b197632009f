#include "platform/foundation/Clock.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <future>
#include <set>
#include <thread>
#include <functional>
#include <vector>
#include <string>
#include <mutex>

#include <unistd.h>

using namespace lc;
using namespace std::chrono_literals;

TEST(MainQueue, AsyncFromWorkerThreadsRunsOnMainThreadInOrder)
{
    std::vector<int> order;
    std::vector<QThread*> threads;
    std::thread worker([&] {
        EXPECT_FALSE(MainQueue::isCurrent());
        for (int i = 0; i < 100; ++i)
            MainQueue::async([&, i] {
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
    });
    worker.join();
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 100; }));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], QCoreApplication::instance()->thread());
    }
    EXPECT_TRUE(MainQueue::isCurrent());
}

TEST(MainQueueDeathTest, WorkStillQueuedWhenTheApplicationGoesLetsTheProcessEnd)
{
    // A task that never ran is destroyed with the application object, under Qt's own queue lock. What it
    // holds may post as it goes (a socket's deleteLater): that must not wait on the lock forever.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(10); // a hang ends in SIGALRM, not in a clean exit
            std::shared_ptr<QObject> posting(new QObject, [](QObject* object) { object->deleteLater(); });
            MainQueue::async([held = std::move(posting)] {});
            QCoreApplication::instance()->~QCoreApplication();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MainQueue, AsyncAfterWaitsForTheClock)
{
    test::ManualClockScope scope;
    bool ran = false;
    std::thread([&] { MainQueue::asyncAfter(1000ms, [&] { ran = true; }); }).join();
    test::pump(20);
    scope.clock.advance(999ms);
    EXPECT_FALSE(ran);
    scope.clock.advance(1ms);
    EXPECT_TRUE(ran);
}

namespace {

// Threads of this process.
int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

} // namespace

// A queue held for a feature that is never used costs no thread: the thread comes with the first work.
TEST(SerialQueue, MakesItsThreadWithTheFirstWork)
{
    const int before = threadCount();
    SerialQueue queue(QStringLiteral("unused queue"));
    EXPECT_EQ(threadCount(), before);
    EXPECT_FALSE(queue.isCurrent());
    bool ranThere = false;
    queue.sync([&] { ranThere = queue.isCurrent(); });
    EXPECT_TRUE(ranThere);
    EXPECT_EQ(threadCount(), before + 1);
}

TEST(SerialQueue, RunsWorkInOrderOnOneThreadThatIsNotMain)
{
    SerialQueue queue("test.serial");
    std::vector<int> order;
    std::set<std::thread::id> ids;
    std::atomic<bool> offMain{true};
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            order.push_back(i);
            ids.insert(std::this_thread::get_id());
            if (MainQueue::isCurrent())
                offMain = false;
            EXPECT_TRUE(queue.isCurrent());
        });
    queue.sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_TRUE(offMain);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromItsOwnThreadDoesNotDeadlockAndDestructionDrainsWork)
{
    std::atomic<int> count{0};
    {
        SerialQueue queue("test.drain");
        queue.async([&] { queue.sync([&] { ++count; }); });
        for (int i = 0; i < 10; ++i)
            queue.async([&] {
                std::this_thread::sleep_for(1ms);
                ++count;
            });
    }
    EXPECT_EQ(count, 11);
}

TEST(SerialQueue, TimedWorkWaitsForItsTimeWithoutHoldingUpOtherWork)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::mutex mutex;
    std::vector<std::pair<std::string, Clock::duration>> ran;
    const auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        ran.emplace_back(std::move(what), Clock::now() - start);
    };
    std::atomic<bool> droppedRan{false};
    {
        SerialQueue queue("test.timed");
        // The queue is held until everything is given, so that what comes due meanwhile on a slow
        // machine meets the untimed work already waiting.
        std::promise<void> given;
        queue.async([done = given.get_future().share()] { done.wait(); });
        // Given out of order; equal deadlines keep the order they were given in. Work due in an hour does
        // not hold up what comes after it.
        queue.asyncAt(start + 1h, [&] { droppedRan = true; });
        queue.asyncAt(start + 120ms, [&] { note("late"); });
        queue.asyncAt(start + 60ms, [&] { note("early"); });
        queue.asyncAt(start + 60ms, [&] { note("early, second"); });
        queue.async([&] { note("now"); });
        given.set_value();
        ASSERT_TRUE(test::waitUntil([&] {
            std::lock_guard lock(mutex);
            return ran.size() == 4;
        }, 20000));
        // Still not due when the queue stops: dropped, and the queue does not wait for it.
    }
    EXPECT_FALSE(droppedRan);
    ASSERT_EQ(ran.size(), 4u);
    // Timed work that comes due joins the queue behind what is already waiting in it.
    EXPECT_EQ(ran[0].first, "now");
    EXPECT_EQ(ran[1].first, "early");
    EXPECT_GE(ran[1].second, 60ms);
    EXPECT_EQ(ran[2].first, "early, second");
    EXPECT_EQ(ran[3].first, "late");
    EXPECT_GE(ran[3].second, 120ms);
}

TEST(ManualClock, FiresDueTimersInTimeOrderAndRepeats)
{
    ManualClock clock;
    std::vector<std::string> fired;
    clock.schedule(4000ms, 4000ms, [&] { fired.push_back("hi@" + std::to_string(clock.now().count())); });
    clock.schedule(12000ms, 0ms, [&] { fired.push_back("check@" + std::to_string(clock.now().count())); });
    const auto cancelled = clock.schedule(8000ms, 0ms, [&] { fired.push_back("cancelled"); });
    clock.cancel(cancelled);

    clock.advance(12000ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"hi@4000", "hi@8000", "hi@12000", "check@12000"}));
    EXPECT_EQ(clock.now(), 12000ms);
    EXPECT_EQ(clock.pendingTimers(), 1);
}

TEST(Timer, StopsOnDestructionAndRestartReplacesTheSchedule)
{
    test::ManualClockScope scope;
    int fired = 0;
    {
        Timer timer;
        timer.start(1000ms, false, [&] { ++fired; });
        timer.start(3000ms, false, [&] { fired += 10; });
        scope.clock.advance(1000ms);
        EXPECT_EQ(fired, 0);
        EXPECT_TRUE(timer.isActive());
        scope.clock.advance(2000ms);
        EXPECT_EQ(fired, 10);
        EXPECT_FALSE(timer.isActive());
        timer.start(1000ms, true, [&] { ++fired; });
    }
    scope.clock.advance(5000ms);
    EXPECT_EQ(fired, 10);
    EXPECT_EQ(scope.clock.pendingTimers(), 0);
}

TEST(Timer, RealClockFiresOnTheMainThread)
{
    Timer timer;
    QThread* firedOn = nullptr;
    int count = 0;
    timer.start(5ms, true, [&] {
        firedOn = QThread::currentThread();
        if (++count == 3)
            timer.stop();
    });
    ASSERT_TRUE(test::waitUntil([&] { return count == 3; }));
    test::pump(30);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(firedOn, QCoreApplication::instance()->thread());
}

TEST(SerialQueue, AQueueDestroyedByItsOwnWorkFinishesTheRestSafely)
{
    auto queue = std::make_unique<SerialQueue>("test.selfdestroy");
    std::promise<void> later;
    SerialQueue* raw = queue.get();
    raw->async([&] {
        // The owner's last reference goes away on the queue's own thread.
        queue.reset();
    });
    raw->async([&] { later.set_value(); });
    EXPECT_EQ(later.get_future().wait_for(5s), std::future_status::ready);
}

namespace {

// The process's resident size in KiB.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

TEST(FreedMemory, FreedPagesGoBackOnceTheProgramIsQuiet)
{
    struct Case {
        const char* name;
        std::function<void()> giveBack;
        std::chrono::milliseconds quiet;
    };
    const Case cases[] = {
        {"soon", [] { FreedMemory::giveBackSoon(); }, FreedMemory::kSettleTime},
        // Memory kept a while on purpose (the board view's, for its next opening) goes back after its own time.
        {"after a time of its own", [] { FreedMemory::giveBackAfter(std::chrono::milliseconds(1500)); },
         std::chrono::milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 32 MB in small blocks, all freed but the last, which keeps the allocator from giving the rest back
        // by itself.
        constexpr int kBlocks = 32 * 1024;
        std::vector<char*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(1000)));
            std::memset(blocks.back(), 1, 1000);
        }
        for (int i = 0; i + 1 < kBlocks; ++i)
            std::free(blocks[i]);
        const long freed = residentKiB();

        c.giveBack();
        test::waitUntil([] { return false; }, static_cast<int>(c.quiet.count() / 2));
        EXPECT_GT(residentKiB(), freed - 16 * 1024) << "given back before the program was quiet";
        EXPECT_TRUE(test::waitUntil([&] { return residentKiB() < freed - 16 * 1024; }, static_cast<int>(c.quiet.count() * 2)));
        std::free(blocks.back());
    }
}
