// The board view's input: touch mode, annotation mode, the pen strip, the rights the moderator grants
// and withdraws, and the mouse turned into the board's touches.

#include "app/boardview/IFPViewController.h"

#include "app/ui/BoardScreenSurface.h"
#include "app/castkit/ImageButton.h"
#include "app/channel/KeyboardManger.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/Palette.h"
#include "platform/foundation/MainQueue.h"

#include <QAction>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>

namespace lc {

namespace {

double eventSeconds(const QMouseEvent* event)
{
    return static_cast<double>(event->timestamp()) / 1000.0;
}

} // namespace

QPointF boardPointFor(QPointF windowPoint, const QRectF& paintFrame, std::optional<double> boardWidth,
                      std::optional<double> boardHeight)
{
    if (paintFrame.width() <= 0 || paintFrame.height() <= 0)
        return {};
    return {(windowPoint.x() - paintFrame.left()) * boardWidth.value_or(0) / paintFrame.width(),
            (windowPoint.y() - paintFrame.top()) * boardHeight.value_or(0) / paintFrame.height()};
}

bool frameTakesPoint(const QRectF& frame, QPointF windowPoint)
{
    return windowPoint.x() >= frame.left() && windowPoint.x() < frame.left() + frame.width()
           && windowPoint.y() > frame.top() && windowPoint.y() <= frame.top() + frame.height();
}

void IFPViewController::applyTouchButtonLook(bool enabled)
{
    if (enabled)
        setImageButtonPicture(touchModeButton_, QStringLiteral("toolbar_photo_touch_normal"),
                              QStringLiteral("toolbar_photo_touch_on_normal"));
    else
        setImageButtonPicture(touchModeButton_, QStringLiteral("toolbar_photo_touch_disable"),
                              QStringLiteral("toolbar_photo_touch_disable"));
}

void IFPViewController::applyAnnotationButtonLook(bool enabled)
{
    if (enabled)
        setImageButtonPicture(annotationModeButton_, QStringLiteral("toolbar_photo_pen_normal"),
                              QStringLiteral("toolbar_photo_pen_on_normal"));
    else
        setImageButtonPicture(annotationModeButton_, QStringLiteral("toolbar_photo_pen_disable"),
                              QStringLiteral("toolbar_photo_pen_disable"));
}

bool IFPViewController::isColorBarShown() const
{
    return colorBarAction_ && colorBarAction_->isVisible();
}

void IFPViewController::setColorBarShown(bool shown)
{
    if (colorBarAction_)
        colorBarAction_->setVisible(shown);
}

bool IFPViewController::canSendTouch() const
{
    const HomeManger& home = HomeManger::shared();
    return (touchMode == TouchMode::annotation && home.isAnnotationEnable)
           || (touchMode == TouchMode::touch && home.isTouchEnable);
}

QRectF IFPViewController::paintFrame() const
{
    return QRectF(paintView_->geometry());
}

QRectF IFPViewController::playerFrame() const
{
    return QRectF(IFPView_->geometry());
}

QPointF IFPViewController::convertToBoardPoint(QPointF windowPoint) const
{
    const SocketManager& socket = SocketManager::shared();
    return boardPointFor(windowPoint, paintFrame(), socket.clientScreenWidth, socket.clientScreenHeight);
}

void IFPViewController::sendTouch(QPointF boardPoint, const char* action)
{
    const bool down = qstrcmp(action, "down") == 0;
    const bool up = qstrcmp(action, "up") == 0;
    const TouchMode mode = up && isDrawing ? drawingMode_ : touchMode;
    SocketManager::shared().send({{"type", "touch"}, {"x", boardPoint.x()}, {"y", boardPoint.y()},
                                  {"action", QString::fromLatin1(action)}, {"mode", rawValue(mode)}});
    lastBoardPoint_ = boardPoint;
    if (down) {
        isDrawing = true;
        drawingMode_ = touchMode;
    } else if (up) {
        isDrawing = false;
    }
}

void IFPViewController::liftOpenTouch()
{
    if (isDrawing && SocketManager::shared().isSocketConnected())
        sendTouch(lastBoardPoint_, "up");
    isDrawing = false;
}

void IFPViewController::cancelClearAll()
{
    clearTimer_.stop();
}

void IFPViewController::scheduleClearAll()
{
    clearTimer_.start(kClearAnnotationDelay, false, [this] { clearAllAnnotation(); });
}

void IFPViewController::clearAllAnnotation()
{
    MainQueue::async(this, [this] { paintView_->clearAll(); });
}

// The two mode buttons. A press flips the button before it gets here.

void IFPViewController::touchModeClick()
{
    HomeManger& home = HomeManger::shared();
    if (!home.isSyncTutorial()) {
        touchModeButton_->setChecked(!touchModeButton_->isChecked());
        dismissTutorial();
        return;
    }
    if (!home.isTouchEnable) {
        KeyboardManger::shared().stop();
        touchModeButton_->setChecked(false);
        return;
    }
    setColorBarShown(false);
    annotationModeButton_->setChecked(false);
    if (touchModeButton_->isChecked()) {
        touchMode = TouchMode::touch;
        KeyboardManger::shared().start();
    } else {
        touchMode = TouchMode::none;
        KeyboardManger::shared().stop();
    }
    paintView_->isAnnotation = false;
    paintView_->clearAll();
}

void IFPViewController::annotationModeClick()
{
    HomeManger& home = HomeManger::shared();
    if (!home.isSyncTutorial()) {
        annotationModeButton_->setChecked(!annotationModeButton_->isChecked());
        dismissTutorial();
        return;
    }
    KeyboardManger::shared().stop();
    if (!home.isAnnotationEnable) {
        paintView_->isAnnotation = false;
        annotationModeButton_->setChecked(false);
        return;
    }
    touchModeButton_->setChecked(false);
    if (annotationModeButton_->isChecked()) {
        touchMode = TouchMode::annotation;
        setColorBarShown(true);
        // The board starts each annotation period with the default pen; the strip keeps its own choice.
        SocketManager::shared().sendAnnotationConfigure(Palette::penBlue());
        paintView_->isAnnotation = true;
        paintView_->update();
    } else {
        touchMode = TouchMode::none;
        setColorBarShown(false);
        paintView_->isAnnotation = false;
        paintView_->clearAll();
    }
}

// The moderator's rights.

void IFPViewController::clientRefreshTouch()
{
    MainQueue::async(this, [this] {
        if (closed_)
            return;
        if (HomeManger::shared().isTouchEnable) {
            applyTouchButtonLook(true);
            return;
        }
        // A finger still down on the board is lifted: nothing else would lift it now.
        if (drawingMode_ == TouchMode::touch)
            liftOpenTouch();
        if (touchMode != TouchMode::annotation)
            touchMode = TouchMode::none;
        KeyboardManger::shared().stop();
        HomeManger::showToast(Localization::localized(QStringLiteral("HostControlTouchDisable")));
        touchModeButton_->setChecked(false);
        applyTouchButtonLook(false);
    });
}

void IFPViewController::clientRefreshAnnotation()
{
    MainQueue::async(this, [this] {
        if (closed_)
            return;
        if (HomeManger::shared().isAnnotationEnable) {
            applyAnnotationButtonLook(true);
            return;
        }
        if (drawingMode_ == TouchMode::annotation)
            liftOpenTouch();
        if (touchMode != TouchMode::touch) {
            touchMode = TouchMode::none;
            paintView_->isAnnotation = false;
            paintView_->clearAll();
        }
        HomeManger::showToast(Localization::localized(QStringLiteral("HostControlAnnotationDisable")));
        setColorBarShown(false);
        annotationModeButton_->setChecked(false);
        applyAnnotationButtonLook(false);
    });
}

// The mouse on the annotation layer.

void IFPViewController::paintViewMouseDown(QMouseEvent* event)
{
    const QPointF point = paintView_->geometry().topLeft() + event->position();
    if (!frameTakesPoint(paintFrame(), point) || !canSendTouch())
        return;
    cancelClearAll();
    sendTouch(convertToBoardPoint(point), "down");
}

void IFPViewController::paintViewMouseDragged(QMouseEvent* event)
{
    if (!canSendTouch())
        return;
    const QPointF point = paintView_->geometry().topLeft() + event->position();
    const QPointF board = convertToBoardPoint(point);
    const bool inside = frameTakesPoint(playerFrame(), point);
    if (inside && !isDrawing) {
        // Back into the picture during a press: a new stroke.
        sendTouch(board, "down");
        cancelClearAll();
        paintView_->beginStroke(event);
    }
    if (inside) {
        const double now = eventSeconds(event);
        if (touchMode == TouchMode::annotation
            || (touchMode == TouchMode::touch && now - lastTouchTimestamp > touchInterval)) {
            lastTouchTimestamp = now;
            sendTouch(board, "move");
        }
        return;
    }
    if (isDrawing) {
        sendTouch(board, "up");
        cancelClearAll();
        scheduleClearAll();
    }
}

void IFPViewController::paintViewMouseUp(QMouseEvent* event)
{
    if (!canSendTouch() || !isDrawing)
        return;
    const QPointF point = paintView_->geometry().topLeft() + event->position();
    sendTouch(convertToBoardPoint(point), "up");
    cancelClearAll();
    scheduleClearAll();
}

// The pen strip.

void IFPViewController::colorBarDidSelectColor(const QColor& color)
{
    if (!HomeManger::shared().isAnnotationEnable)
        return;
    SocketManager::shared().sendAnnotationConfigure(color);
    paintView_->lineColor = color;
}

void IFPViewController::colorBarDidSelectClearAll()
{
    sendClearAnnotation("all");
}

void IFPViewController::colorBarDidSelectUndo()
{
    sendClearAnnotation("undo");
}

void IFPViewController::sendClearAnnotation(const char* action)
{
    if (!HomeManger::shared().isAnnotationEnable)
        return;
    if (qstrcmp(action, "all") == 0)
        paintView_->clearAll();
    else
        paintView_->undo();
    SocketManager::shared().send({{"type", "clearAnnotation"}, {"action", QString::fromLatin1(action)}});
}

} // namespace lc
