#pragma once

// The main queue: work that must run on the Qt main thread (widgets, HomeManger, timers).

#include "platform/foundation/Clock.h"

#include <atomic>
#include <functional>

class QObject;

namespace lc {

class MainQueue {
public:
    // Runs `work` on the main thread at the next turn of the event loop, in the order of the calls.
    static void async(std::function<void()> work);
    // The same, bound to `context` (a main-thread object): skipped when the context is gone by then.
    static void async(const QObject* context, std::function<void()> work);
    // Runs `work` on the main thread after `delay`, timed by Clock::shared().
    static void asyncAfter(Duration delay, std::function<void()> work);
    static void asyncAfter(const QObject* context, Duration delay, std::function<void()> work);
    // Runs `work` now when called on the main thread, else queues it.
    static void runOrAsync(std::function<void()> work);
    static bool isCurrent();
    // Also true before the application object exists: there is no main loop to protect then.
    static bool isCurrentOrAbsent();

    // What LC_ASSERT_MAIN_THREAD does off the main thread: log once per place, and abort when fatal
    // (the test programs make it fatal, so a thread mistake fails the run where it happens).
    static void setThreadAssertionsFatal(bool fatal);
    static void reportOffMainThread(std::atomic_flag& reported, const char* file, int line, const char* function);
};

} // namespace lc

// Code that belongs to the main thread (widgets, the state store, timers, the connection's state) says so.
#define LC_ASSERT_MAIN_THREAD()                                                                  \
    do {                                                                                         \
        if (!::lc::MainQueue::isCurrentOrAbsent()) {                                             \
            static std::atomic_flag lcReportedOffMain;                                           \
            ::lc::MainQueue::reportOffMainThread(lcReportedOffMain, __FILE__, __LINE__, __func__); \
        }                                                                                        \
    } while (false)
