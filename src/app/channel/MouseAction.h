#pragma once

// Turns the board's touches on a cast picture (reverse touch) into this computer's pointer input. The
// screen-casting windows call handle() for each one-finger touch, with the point already in desktop
// coordinates. In gesture mode a tap clicks, two downs within 500 ms make a double click, a long press
// presses the button so that the moves after it drag, a slide scrolls (one step per 0.1 s at most, locked
// to the axis it starts on), and a release 50 points or more away from its down is a swipe that presses
// the Right or Left arrow key. In annotation mode (isAnnotationMode) down, move and up are a plain
// press, drag and release, so that the casting window's annotation layer can draw with them.
// Every click and press is announced first with "mouseEvent" {"mousePoint": the point}.
//
// Main thread. Time comes from Clock::shared(), a monotonic clock.

#include "app/channel/MessageVocabulary.h"

#include "platform/foundation/Clock.h"
#include "platform/input/InputInjector.h"

#include <QObject>
#include <QPointF>

#include <atomic>
#include <optional>

namespace lc {

// True exactly while the annotation pen of a screen-casting window is active: each casting window sets
// it false when it opens and flips it with its pen button.
inline std::atomic<bool> isAnnotationMode{false};

class MouseAction {
public:
    static constexpr const char* kMouseEvent = "mouseEvent";
    static constexpr const char* kMousePoint = "mousePoint";
    // Movement under this many points is a tap, not a swipe.
    static constexpr float touchDistance = 50;
    static constexpr Duration doubleClickTime{500};
    static constexpr Duration touchInterval{100};

    enum class ScrollDirectionLock { none, vertical, horizontal };

    // Its injector comes from the shell.
    static MouseAction& shared();

    explicit MouseAction(InputInjector* injector = nullptr);
    MouseAction(const MouseAction&) = delete;
    MouseAction& operator=(const MouseAction&) = delete;

    // Main thread, before first use; the injector outlives this object.
    void setInjector(InputInjector* injector);

    void handle(double x, double y, TouchAction action);
    // A two-finger touch, which the casting windows turn into the right button themselves: the next tap
    // then clicks nothing (isClickRightMouse). Down, move and up press, drag and release the right button.
    void handleRightButton(double x, double y, TouchAction action);

    // Gesture state between touches.
    std::optional<Duration> lastDownActionTime;
    QPointF lastDownPoint;
    // Where the next scroll step is measured from.
    QPointF lastMovePoint;
    bool isDoubleClick = false;
    bool isLongPressClick = false;
    bool isClickRightMouse = false;
    // Time of the last scroll step; set by the first sliding move.
    std::optional<Duration> lastTouchTimestamp;
    ScrollDirectionLock scrollDirection = ScrollDirectionLock::none;

private:
    bool canPost();
    bool isNear(QPointF point) const;
    void postMouseEvent(QPointF point);
    void startDoubleClickTimer();
    void checkDoubleClick();
    void scroll(double dx, double dy);

    InputInjector* injector_ = nullptr;
    // The pending release of a double click.
    Timer doubleClickTimer_;
    bool reportedNoInjector_ = false;
    // Work queued on the main queue goes with this object.
    QObject context_;
};

} // namespace lc
