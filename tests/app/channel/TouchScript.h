#pragma once

// The board's finger as a script: touches at given times, played on a mouse bridge with time under the
// test's control.

#include "app/channel/MouseAction.h"

#include "platform/foundation/Clock.h"

#include <QCoreApplication>

#include <vector>

namespace lc::test {

struct Touch {
    // Milliseconds since the gesture began.
    int at;
    TouchAction action;
    double x;
    double y;
};

// Moves `clock` to each touch and hands it to `mouse`; scroll steps queued on the main queue are let
// through after every touch so that they stand in order. Time then moves on to `endAt` (from the start)
// when it is not negative, so that timers fall due.
inline void playTouches(ManualClock& clock, MouseAction& mouse, const std::vector<Touch>& touches, int endAt = -1)
{
    const Duration start = clock.now();
    for (const Touch& touch : touches) {
        clock.advance(start + Duration(touch.at) - clock.now());
        mouse.handle(touch.x, touch.y, touch.action);
        QCoreApplication::sendPostedEvents();
    }
    if (endAt >= 0)
        clock.advance(start + Duration(endAt) - clock.now());
    QCoreApplication::sendPostedEvents();
}

} // namespace lc::test
