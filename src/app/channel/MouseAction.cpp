#include "app/channel/MouseAction.h"

#include "app/channel/IncomingServices.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lc {

namespace {

// A scroll amount as the injector takes it: truncated toward zero, within 32 bits.
int wheelPixels(double value)
{
    constexpr double kLimit = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

} // namespace

MouseAction& MouseAction::shared()
{
    static MouseAction* instance = new MouseAction;
    return *instance;
}

MouseAction::MouseAction(InputInjector* injector) : injector_(injector)
{
    // Queued work runs on the main thread whichever thread made this object.
    if (QCoreApplication* app = QCoreApplication::instance())
        context_.moveToThread(app->thread());
}

void MouseAction::setInjector(InputInjector* injector)
{
    injector_ = injector;
}

bool MouseAction::canPost()
{
    if (injector_ && injector_->isPostingAvailable())
        return true;
    if (!reportedNoInjector_)
        LC_LOG_ERROR("[MouseAction] touches from the board cannot move the pointer: this desktop takes no posted input");
    reportedNoInjector_ = true;
    return false;
}

bool MouseAction::isNear(QPointF point) const
{
    const auto dx = static_cast<float>(point.x() - lastDownPoint.x());
    const auto dy = static_cast<float>(point.y() - lastDownPoint.y());
    return std::sqrt(dx * dx + dy * dy) < touchDistance;
}

void MouseAction::postMouseEvent(QPointF point)
{
    postNotification(kMouseEvent, QVariantMap{{QLatin1String(kMousePoint), point}});
}

void MouseAction::handle(double x, double y, TouchAction action)
{
    LC_ASSERT_MAIN_THREAD();
    if (!canPost())
        return;
    const QPointF point(x, y);
    injector_->moveCursor(point);
    const bool annotating = isAnnotationMode.load();

    switch (action) {
    case TouchAction::hover:
        return;

    case TouchAction::down:
        if (annotating) {
            postMouseEvent(point);
            injector_->postMouseButton(MouseButton::left, true, point, 1);
            return;
        }
        if (lastDownActionTime && Clock::shared().now() - *lastDownActionTime <= doubleClickTime) {
            isDoubleClick = true;
            injector_->postMouseButton(MouseButton::left, true, point, 2);
            startDoubleClickTimer();
        } else {
            isDoubleClick = false;
        }
        lastDownActionTime = Clock::shared().now();
        lastDownPoint = point;
        lastMovePoint = point;
        return;

    case TouchAction::move: {
        if (isLongPressClick || annotating) {
            injector_->postMouseDrag(MouseButton::left, point);
            lastMovePoint = point;
            return;
        }
        const Duration now = Clock::shared().now();
        if (!lastTouchTimestamp)
            lastTouchTimestamp = now;
        // Too soon: the next step covers the whole slide since the last one.
        if (now - *lastTouchTimestamp <= touchInterval)
            return;
        lastTouchTimestamp = now;
        const double dx = point.x() - lastMovePoint.x();
        const double dy = point.y() - lastMovePoint.y();
        switch (scrollDirection) {
        case ScrollDirectionLock::horizontal:
            break;
        case ScrollDirectionLock::vertical:
            scroll(dx, dy);
            break;
        case ScrollDirectionLock::none:
            if (std::abs(dy) > std::abs(dx)) {
                scrollDirection = ScrollDirectionLock::vertical;
                scroll(dx, dy);
            } else if (std::abs(dx) > std::abs(dy)) {
                scrollDirection = ScrollDirectionLock::horizontal;
            }
            break;
        }
        lastMovePoint = point;
        return;
    }

    case TouchAction::up: {
        scrollDirection = ScrollDirectionLock::none;
        if (annotating) {
            injector_->postMouseButton(MouseButton::left, false, point, 1);
            isLongPressClick = false;
            return;
        }
        const bool near = isNear(point);
        if (isDoubleClick && lastDownActionTime && Clock::shared().now() - *lastDownActionTime < doubleClickTime) {
            doubleClickTimer_.stop();
            injector_->postMouseButton(MouseButton::left, false, point, 2);
        } else if (isLongPressClick) {
            injector_->postMouseButton(MouseButton::left, false, point, 1);
        } else if (near) {
            if (isClickRightMouse) {
                isClickRightMouse = false;
            } else {
                // A tap clicks where the finger came down.
                postMouseEvent(lastDownPoint);
                injector_->postMouseButton(MouseButton::left, true, lastDownPoint, 1);
                injector_->postMouseButton(MouseButton::left, false, lastDownPoint, 1);
            }
        }
        // A release far from its down, without a long press, is a swipe: to the left shows what is right.
        if (!near && !isLongPressClick)
            injector_->pressKey(lastDownPoint.x() > x ? keysym::kRight : keysym::kLeft, 0);
        isLongPressClick = false;
        return;
    }

    case TouchAction::longPress:
        if (isNear(point)) {
            isLongPressClick = true;
            postMouseEvent(point);
            injector_->postMouseButton(MouseButton::left, true, point, 1);
        }
        return;
    }
}

void MouseAction::handleRightButton(double x, double y, TouchAction action)
{
    LC_ASSERT_MAIN_THREAD();
    if (!canPost())
        return;
    const QPointF point(x, y);
    isClickRightMouse = true;
    injector_->moveCursor(point);
    if (action == TouchAction::down)
        injector_->postMouseButton(MouseButton::right, true, point, 1);
    else if (action == TouchAction::move)
        injector_->postMouseDrag(MouseButton::right, point);
    else if (action == TouchAction::up)
        injector_->postMouseButton(MouseButton::right, false, point, 1);
}

void MouseAction::startDoubleClickTimer()
{
    doubleClickTimer_.start(doubleClickTime, false, [this] { checkDoubleClick(); });
}

void MouseAction::checkDoubleClick()
{
    if (canPost())
        injector_->postMouseButton(MouseButton::left, false, lastDownPoint, 2);
}

void MouseAction::scroll(double dx, double dy)
{
    const int vertical = wheelPixels(dy * 3);
    const int horizontal = wheelPixels(dx * 3);
    MainQueue::async(&context_, [this, vertical, horizontal] {
        if (canPost())
            injector_->postScroll(vertical, horizontal);
    });
}

} // namespace lc
