// The screen-cast window's floating tool bar and annotation: where the bar sits, when it takes the
// pointer, and what its buttons and the pen-colour strip do.

#include "app/casting/ScreenCaptureKitViewController.h"

#include "app/capture/ScreenRecorder.h"
#include "app/casting/ScreenCaptureTutorialView.h"
#include "app/castkit/AnnotationColorFloatingBar.h"
#include "app/castkit/PaintView.h"
#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/castkit/ScreenViewSharingBar.h"
#include "app/channel/MouseAction.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/Palette.h"
#include "app/ui/WaitPermissionSheet.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDialog>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTextEdit>
#include <QScreen>

namespace lc {

void ScreenCaptureKitViewController::buildBar()
{
    paintView_ = new PaintView(this);
    paintView_->lineColor = colorWithHex(u"4f87ff");
    paintView_->installEventFilter(this);
    screenViewFloatingBar_ = new ScreenViewFloatingBar(this);
    screenViewFloatingBar_->setDelegate(this);
    screenViewFloatingBar_->annotationColorFloatingBar()->setDelegate(this);
    screenViewFloatingBar_->installEventFilter(this);
    // In an ordinary window the bar is all there is: always expanded, it takes every click there.
    const bool collapsed = HomeManger::shared().isScreenMirrorTutorial() && !barInOrdinaryWindow_;
    barWidth_ = collapsed ? ScreenViewFloatingBar::kCollapsedWidth : ScreenViewFloatingBar::kExpandedWidth;
    floatingBarLeft_ = -barWidth_ / 2.0;
    screenViewFloatingBar_->setCollapsed(collapsed);
    // Once the tutorial has been seen the overlay lets the pointer through from the start, not only
    // after the pointer first crossed the bar: nothing on the screen could be clicked until then.
    takesPointer_ = !collapsed;
    screenViewFloatingBar_->annotationModeButton()->setEnabled(!barInOrdinaryWindow_);
    dot_->raise();
    // Made while the view is being shown: children added now stay hidden unless shown.
    paintView_->show();
    screenViewFloatingBar_->show();
    observations_.add(QStringLiteral("clearAnnotation"), [this](const Notification&) { paintView_->clearAll(); });
    observations_.add(QStringLiteral("screenshotSaved"), [this](const Notification&) {
        ScreenViewFloatingBar::setButtonImage(screenViewFloatingBar_->screenshotButton(),
                                              QStringLiteral("floatingtool_screenshot_normal"));
    });
    observations_.add(QString::fromLatin1(PaintView::kUpdateUndoButton), [this](const Notification&) {
        screenViewFloatingBar_->annotationColorFloatingBar()->setUndoButtonAlpha(
            paintView_->lines().isEmpty() ? AnnotationColorFloatingBar::kUndoDimmedAlpha : 1.0);
        refreshShape();
    });
    observations_.add(QString::fromLatin1(MouseAction::kMouseEvent), [this](const Notification& n) {
        const QVariant point = n.userInfo.value(QString::fromLatin1(MouseAction::kMousePoint));
        if (point.canConvert<QPointF>())
            mouseEvent(point.toPointF());
    });
    layoutBar();
}

void ScreenCaptureKitViewController::layoutBar()
{
    if (!screenViewFloatingBar_)
        return;
    paintView_->setGeometry(rect());
    if (barInOrdinaryWindow_)
        screenViewFloatingBar_->setGeometry(kOrdinaryWindowMargin, kOrdinaryWindowMargin, barWidth_, ScreenViewFloatingBar::kHeight);
    else
        screenViewFloatingBar_->setGeometry(qRound(width() / 2.0 + floatingBarLeft_), floatingBarTop_, barWidth_,
                                            ScreenViewFloatingBar::kHeight);
    dot_->move(0, height() - 1);
    refreshShape();
}

QRect ScreenCaptureKitViewController::barFrame() const
{
    return screenViewFloatingBar_ ? screenViewFloatingBar_->geometry() : QRect();
}

void ScreenCaptureKitViewController::mouseEvent(QPointF desktopPoint)
{
    if (!screenViewFloatingBar_ || closed_)
        return;
    const QRect bar(mapToGlobal(barFrame().topLeft()), barFrame().size());
    // The edges count as inside.
    const bool inside = desktopPoint.x() >= bar.left() && desktopPoint.x() <= bar.left() + bar.width()
                        && desktopPoint.y() >= bar.top() && desktopPoint.y() <= bar.top() + bar.height();
    if (inside)
        handleMouseInsideBar();
    else
        handleMouseOutsideBar();
}

void ScreenCaptureKitViewController::handleMouseInsideBar()
{
    takesPointer_ = true;
    refreshShape();
    MainQueue::async(this, [this] { expandFloatingBar(); });
}

void ScreenCaptureKitViewController::handleMouseOutsideBar()
{
    if (isAnnotationMode || !HomeManger::shared().isScreenMirrorTutorial() || barInOrdinaryWindow_)
        return;
    takesPointer_ = false;
    refreshShape();
    MainQueue::async(this, [this] { collapseFloatingBar(); });
}

void ScreenCaptureKitViewController::expandFloatingBar()
{
    if (isMouseEntered_)
        return;
    isMouseEntered_ = true;
    LC_LOG_INFO("[ScreenCaptureKitViewController] the bar widens");
    barWidth_ = ScreenViewFloatingBar::kExpandedWidth;
    screenViewFloatingBar_->setCollapsed(false);
    layoutBar();
}

void ScreenCaptureKitViewController::collapseFloatingBar()
{
    if (!isMouseEntered_)
        return;
    isMouseEntered_ = false;
    LC_LOG_INFO("[ScreenCaptureKitViewController] the bar narrows");
    barWidth_ = ScreenViewFloatingBar::kCollapsedWidth;
    screenViewFloatingBar_->setCollapsed(true);
    layoutBar();
}

// The bar's buttons.

bool ScreenCaptureKitViewController::tutorialGuard()
{
    // No tutorial is shown for a bar in an ordinary window, so none stands in the way.
    if (HomeManger::shared().isScreenMirrorTutorial() || barInOrdinaryWindow_)
        return false;
    MainQueue::async(this, [this] { dismissTutorial(); });
    return true;
}

void ScreenCaptureKitViewController::tutorialViewDidDismiss()
{
    MainQueue::async(this, [this] { dismissTutorial(); });
}

void ScreenCaptureKitViewController::dismissTutorial()
{
    if (tutorialView_)
        tutorialView_->dismiss();
    else
        TutorialOverlay::markSeen(ScreenCaptureTutorialView::seen());
    barWidth_ = ScreenViewFloatingBar::kCollapsedWidth;
    screenViewFloatingBar_->setCollapsed(true);
    // The screen behind is no longer dimmed, and the pointer reaches it again.
    takesPointer_ = false;
    update();
    layoutBar();
}

void ScreenCaptureKitViewController::floatingBarDidClickScreenshot()
{
    if (tutorialGuard())
        return;
    if (!HomeManger::shared().beginScreenshot())
        return;
    MainQueue::async(this, [this] {
        ScreenViewFloatingBar::setButtonImage(screenViewFloatingBar_->screenshotButton(),
                                              QStringLiteral("floatingtool_screenshot_press"));
    });
    SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("screenshot")},
                                             {QStringLiteral("callbackId"), screenshotCallbackId.load()}});
}

void ScreenCaptureKitViewController::floatingBarDidClickAnnotation()
{
    if (tutorialGuard() || barInOrdinaryWindow_)
        return;
    isAnnotationMode = !isAnnotationMode;
    MainQueue::async(this, [this] { applyAnnotationMode(); });
}

void ScreenCaptureKitViewController::applyAnnotationMode()
{
    const bool on = isAnnotationMode;
    LC_LOG_INFO("[ScreenCaptureKitViewController] annotation mode {}", on ? "on" : "off");
    ScreenViewFloatingBar* bar = screenViewFloatingBar_;
    ScreenViewFloatingBar::setButtonImage(bar->annotationModeButton(),
                                          on ? QStringLiteral("floatingtool_pen_close_normal") : QStringLiteral("floatingtool_pen_normal"));
    bar->extendModeButton()->setHidden(on);
    bar->stopButton()->setHidden(on);
    bar->screenViewSharingBar()->setHidden(on);
    bar->annotationColorFloatingBar()->setVisible(on);
    paintView_->isAnnotation = on;
    paintView_->update();
    if (on)
        takesPointer_ = true;
    refreshShape();
}

void ScreenCaptureKitViewController::floatingBarDidClickExtend()
{
    HomeManger::shared().mirrorContents.clear();
    QDialog* sheet = environment().makeMirrorContentSelectSheet ? environment().makeMirrorContentSelectSheet() : nullptr;
    if (!sheet)
        return;
    sheet->resize(696, 566);
    presentOverCast(sheet);
}

void ScreenCaptureKitViewController::floatingBarDidClickStop()
{
    HomeManger& home = HomeManger::shared();
    if (home.mirrorContentType == MirrorContentType::window) {
        UserDefaults& storage = home.storage();
        storage.set(QString::fromLatin1(settings::kIsRememberScreenEnabled), false);
        storage.remove(QString::fromLatin1(settings::kRememberedDisplayID));
        storage.set(QString::fromLatin1(settings::kIsRememberedScreenExtended), false);
    }
    closeCastWindow();
}

void ScreenCaptureKitViewController::floatingBarDidDrag(double dx, double dy)
{
    // An ordinary window is moved by its title bar, as the desktop does it.
    if (!HomeManger::shared().isScreenMirrorTutorial() || barInOrdinaryWindow_)
        return;
    MainQueue::async(this, [this, dx, dy] {
        const QPoint to = ScreenViewFloatingBar::moveClamped(barFrame().topLeft(), dx, dy, size(),
                                                             QGuiApplication::layoutDirection() == Qt::RightToLeft);
        floatingBarTop_ = to.y();
        floatingBarLeft_ = to.x() - width() / 2.0;
        layoutBar();
    });
}

void ScreenCaptureKitViewController::colorBarDidSelectColor(const QColor& color)
{
    paintView_->lineColor = color;
}

void ScreenCaptureKitViewController::colorBarDidSelectClearAll()
{
    MainQueue::async(this, [this] {
        const QString description = Localization::localized(QStringLiteral("ClearAnnotationDescription"));
        auto* sheet = new AlertSheet;
        sheet->alertTitleText()->setPlainText(QString());
        sheet->setDescription(description);
        sheet->setAlertType(AlertType::confirm);
        sheet->setRequestType(RequestType::clearAnnotation);
        sheet->setFixedSize(AlertSheet::kWidth, castSheetHeight(description));
        presentOverCast(sheet);
    });
}

void ScreenCaptureKitViewController::colorBarDidSelectUndo()
{
    paintView_->undo();
}

} // namespace lc
