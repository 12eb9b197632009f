#pragma once

// The main queue: work that must run on the Qt main thread (widgets, HomeManger, timers).

#include "platform/foundation/Clock.h"

#include <functional>

namespace lc {

class MainQueue {
public:
    // Runs `work` on the main thread at the next turn of the event loop, in the order of the calls.
    static void async(std::function<void()> work);
    // Runs `work` on the main thread after `delay`, timed by Clock::shared().
    static void asyncAfter(Duration delay, std::function<void()> work);
    // Runs `work` now when called on the main thread, else queues it.
    static void runOrAsync(std::function<void()> work);
    static bool isCurrent();
};

} // namespace lc
