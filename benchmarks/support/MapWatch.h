#pragma once

// Waits on an X connection of its own for windows being mapped on a display: the moment a program's
// window appears, as the X server sees it.

#include <QString>

#include <chrono>
#include <optional>

typedef struct _XDisplay Display;

namespace lc::bench {

// Waits on its own X connection for the first top-level window mapped after it is armed.
class MapWatch {
public:
    explicit MapWatch(const QString& display);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;
    bool isOpen() const { return display_ != nullptr; }

    // The moment of the next map event, or nothing within `timeout`.
    std::optional<std::chrono::steady_clock::time_point> nextMap(std::chrono::milliseconds timeout);
    // Drops the events of the previous round.
    void drain();

private:
    Display* display_ = nullptr;
};

} // namespace lc::bench
