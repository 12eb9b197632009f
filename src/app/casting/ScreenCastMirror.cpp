// What the screen-cast window casts: the start of the capture of the chosen content, the overlay's
// move onto the cast screen, the size the board is told, and the periodic check of the content.

#include "app/casting/ScreenCaptureKitViewController.h"

#include "app/capture/ScreenRecorder.h"
#include "app/casting/MirrorContentLoader.h"
#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/channel/OutgoingMessages.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/TextMeasure.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace lc {

namespace {

bool isExtendItem()
{
    const HomeManger& home = HomeManger::shared();
    return home.mirrorContentType == MirrorContentType::screen && home.currentMirrorContent
           && home.currentMirrorContent->name() == Localization::localized(QString::fromLatin1(outgoing::kExtendScreenNameKey));
}

// A window the desktop lets the user pick in its own dialog: its size is known only once it streams.
bool isWindowTheDesktopPicks()
{
    const HomeManger& home = HomeManger::shared();
    return home.mirrorContentType == MirrorContentType::window && home.currentMirrorContent
           && home.currentMirrorContent->id() == MirrorContentLoader::kDesktopChoosesWindowID;
}

} // namespace

void ScreenCaptureKitViewController::mirrorStart()
{
    HomeManger& home = HomeManger::shared();
    // Annotation draws over a screen, never over one window, and needs the overlay to draw on.
    MainQueue::async(this, [this] {
        if (screenViewFloatingBar_)
            screenViewFloatingBar_->annotationModeButton()->setEnabled(
                HomeManger::shared().mirrorContentType == MirrorContentType::screen && !barInOrdinaryWindow_);
    });
    if (isExtendItem()) {
        LC_LOG_DEBUG("[ScreenCaptureKitViewController] mirrorStart ExtendScreen");
        if (QScreen* screen = castScreen()) {
            const QSizeF size = screen->geometry().size();
            QString whyNot;
            if (screenRecorder_ && !screenRecorder_->createScreen(size, screen->physicalSize(), &whyNot)) {
                showExtendedDisplayUnavailable(whyNot);
                return;
            }
            LC_LOG_DEBUG("[ScreenCaptureKitViewController] mirrorStart content width = {:f}, content height = {:f}",
                         size.width(), size.height());
            LC_LOG_DEBUG("[ScreenCaptureKitViewController] sendUpdateResolution mirrorStart ExtendScreen");
            SocketManager::shared().sendClientResolution(size.width(), size.height());
            home.selectedContentSize = size;
        }
    } else {
        // Read again after every wait: the window may have dropped or replaced its recorder meanwhile.
        if (const std::shared_ptr<ScreenRecorder> recorder = screenRecorder_) {
            recorder->hasCapturePermission([this, self = QPointer(this), recorder](bool granted) {
                if (!self || !granted || screenRecorder_ != recorder)
                    return;
                recorder->stop([this, self, recorder] {
                    if (self && screenRecorder_ == recorder)
                        recorder->start();
                });
            });
        }
        if (isWindowTheDesktopPicks()) {
            // The board learns the window's size from the content check once the stream has it.
            home.selectedContentSize.reset();
        } else if (home.currentMirrorContent) {
            // The display's or window's own size: its picture in the chooser is only a thumbnail.
            const QSize size = home.currentMirrorContent->size();
            LC_LOG_DEBUG("[ScreenCaptureKitViewController] mirrorStart content width = {}, content height = {}",
                         size.width(), size.height());
            LC_LOG_DEBUG("[ScreenCaptureKitViewController] sendUpdateResolution mirrorStart");
            SocketManager::shared().sendClientResolution(size.width(), size.height());
        }
    }
    checkResolutionTimer_.start(kCheckResolutionInterval, true, [this] { checkResolution(); });
}

void ScreenCaptureKitViewController::showExtendedDisplayUnavailable(const QString& reason)
{
    // Nothing to cast without the display: the user reads why, and the sheet's button ends the cast.
    MainQueue::async(this, [this, reason] {
        if (closed_)
            return;
        auto* sheet = new AlertSheet;
        sheet->alertTitleText()->setPlainText(Localization::localized(QStringLiteral("ExtendScreenUnavailableTitle")));
        sheet->setDescription(reason);
        sheet->setAlertType(AlertType::alert);
        sheet->setRequestType(RequestType::alert);
        sheet->setFixedSize(AlertSheet::kWidth, measureTextHeight(reason, AlertSheet::kDescriptionWidth) + AlertSheet::kBaseHeight);
        presentOverCast(sheet);
    });
}

void ScreenCaptureKitViewController::moveFloatingBarToDisplay()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty() || closed_)
        return;
    const HomeManger& home = HomeManger::shared();
    if (home.mirrorContentType != MirrorContentType::screen) {
        // A window may lie on any screen; the overlay stays with the primary one and the board keeps
        // the window's own size.
        MainQueue::async(this, [this, screen = QPointer(screens.front())] { moveWindow(screen); });
        return;
    }
    const bool extend = isExtendItem();
    for (QScreen* screen : screens) {
        const bool matches = extend ? screen->name() == QLatin1String(ScreenRecorder::kExtendedDisplayName)
                                    : home.currentMirrorContent && screen->name() == home.currentMirrorContent->name();
        if (!matches)
            continue;
        LC_LOG_DEBUG("[ScreenCaptureKitViewController] sendUpdateResolution moveFloatingBarToDisplay {}",
                     screen->name().toStdString());
        MainQueue::async(this, [this, target = QPointer(screen)] { moveWindow(target); });
        SocketManager::shared().sendClientResolution(screen->geometry().width(), screen->geometry().height());
    }
}

void ScreenCaptureKitViewController::updateResolution()
{
    const std::shared_ptr<ScreenRecorder> recorder = screenRecorder_;
    if (!recorder)
        return;
    if (const auto size = HomeManger::shared().selectedContentSize; size && isWindowTheDesktopPicks())
        SocketManager::shared().sendClientResolution(size->width(), size->height());
    recorder->hasCapturePermission([this, self = QPointer(this), recorder](bool granted) {
        if (self && granted && screenRecorder_ == recorder)
            recorder->updateCaptureStream();
    });
}

void ScreenCaptureKitViewController::checkResolution()
{
    if (screenRecorder_)
        screenRecorder_->checkContentStatus();
}

} // namespace lc
