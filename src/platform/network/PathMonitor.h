#pragma once

// Watches the computer's network path (links, addresses, routes) and reports every change.

#include <functional>
#include <memory>

namespace lc {

class PathMonitor {
public:
    using UpdateHandler = std::function<void()>;

    virtual ~PathMonitor() = default;
    // Starts watching; `onUpdate` runs on the main thread once for the current path soon after the start,
    // then once for every batch of changes. False when the system cannot be watched.
    virtual bool start(UpdateHandler onUpdate) = 0;
    // After stop() returns, `onUpdate` is not called again.
    virtual void stop() = 0;

    // The monitor of this system (netlink on Linux).
    static std::unique_ptr<PathMonitor> create();
};

} // namespace lc
