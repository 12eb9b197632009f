// The screen-cast window's side of the conversation with the board once the cast is approved: the
// capture for the transport the board chooses, and the board's touches.

#include "app/casting/ScreenCaptureKitViewController.h"

#include "app/capture/ScreenRecorder.h"
#include "app/casting/CastMessageFields.h"
#include "app/channel/MouseAction.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonObject>
#include <QScreen>

namespace lc {

using castfields::number;
using castfields::string;

void ScreenCaptureKitViewController::handle(const QVariantMap& message)
{
    const std::optional<QString> type = string(message, "type");
    if (!type || call_.handle(message))
        return;
    if (*type == QLatin1String("hostTouch")) {
        handleTouch(message);
        return;
    }
    if (*type == QLatin1String("hostMultiTouch")) {
        handleMultiTouch(message);
        return;
    }
    if (*type == QLatin1String("webrtc")) {
        if (string(message, "cmd") == QStringLiteral("close")) {
            LC_LOG_DEBUG("[Category] screen get close needWaitWebRTCClose = false");
            permission_.previousCastClosed();
        }
        return;
    }
}

void ScreenCaptureKitViewController::didCreateVideoSource(const std::shared_ptr<VideoSource>& source)
{
    if (std::shared_ptr<ScreenRecorder> previous = std::move(screenRecorder_))
        previous->stop([previous] {});
    screenRecorder_ = ScreenRecorder::make();
    call_.switchToVirtualSpeakers();
    screenRecorder_->videoSource = source;
    if (topLevel_ && topLevel_->winId())
        screenRecorder_->ownExceptedWindowIDs.insert(static_cast<quint32>(topLevel_->winId()));
    mirrorStart();
}

std::optional<QPointF> ScreenCaptureKitViewController::desktopPoint(double x, double y) const
{
    const QScreen* screen = castScreen();
    if (!screen)
        return std::nullopt;
    const QRect frame = screen->geometry();
    // The board's point is in the cast screen's own points; one outside that screen moves nothing.
    if (x < 0 || y < 0 || x >= frame.width() || y >= frame.height())
        return std::nullopt;
    return QPointF(frame.x() + x, frame.y() + y);
}

void ScreenCaptureKitViewController::handleTouch(const QVariantMap& message)
{
    if (HomeManger::shared().mirrorContentType != MirrorContentType::screen || !call_.acceptsTouches())
        return;
    const std::optional<double> x = number(message, "x");
    const std::optional<double> y = number(message, "y");
    const std::optional<QString> actionText = string(message, "action");
    const std::optional<TouchAction> action = actionText ? fromRaw<TouchAction>(*actionText) : std::nullopt;
    if (!x || !y || !action)
        return;
    MainQueue::async(this, [this, x = *x, y = *y, action = *action] {
        if (!call_.acceptsTouches())
            return;
        if (const std::optional<QPointF> point = desktopPoint(x, y))
            MouseAction::shared().handle(point->x(), point->y(), action);
    });
}

void ScreenCaptureKitViewController::handleMultiTouch(const QVariantMap& message)
{
    if (!call_.acceptsTouches())
        return;
    const QVariant coordinates = message.value(QStringLiteral("coordinates"));
    if (coordinates.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList list = coordinates.toList();
    for (const QVariant& entry : list)
        if (entry.typeId() != QMetaType::QVariantMap)
            return;
    const std::optional<QString> actionText = string(message, "action");
    const std::optional<TouchAction> action = actionText ? fromRaw<TouchAction>(*actionText) : std::nullopt;
    if (!action || list.size() != 2)
        return;
    const QVariantMap first = list.front().toMap();
    const std::optional<double> x = number(first, "x");
    const std::optional<double> y = number(first, "y");
    if (!x || !y)
        return;
    MainQueue::async(this, [this, x = *x, y = *y, action = *action] {
        if (!call_.acceptsTouches())
            return;
        if (const std::optional<QPointF> point = desktopPoint(x, y))
            MouseAction::shared().handleRightButton(point->x(), point->y(), action);
    });
}

bool ScreenCaptureKitViewController::startTcpCapture()
{
    // Raw H.264 and sound over TCP: a recorder of the chosen content, as for a WebRTC call, with the
    // allow list applied, whose frames are encoded for the board's video socket.
    didCreateVideoSource(tcpCast_.startEncodingFrames());
    return true;
}

} // namespace lc
