#include "app/casting/ScreenViewController.h"

#include "app/capture/LCScreenCapture.h"
#include "app/capture/RTCScreenCapturer.h"
#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/channel/SocketManager.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QGuiApplication>
#include <QScreen>

namespace lc {

ScreenViewController::ScreenViewController(QWidget* parent) : ScreenCaptureKitViewController(parent)
{
    setObjectName(QStringLiteral("ScreenViewController"));
}

ScreenViewController::~ScreenViewController()
{
    // Ended here, while this window's own end of the capture can still run.
    endNow();
}

void ScreenViewController::viewDidLoad()
{
    // This window casts a whole screen: the request says so, whatever the chooser picked last.
    HomeManger& home = HomeManger::shared();
    home.mirrorContentType = MirrorContentType::screen;
    home.currentMirrorContent.reset();
    castScreen_ = QGuiApplication::primaryScreen();
    LC_LOG_INFO("[ScreenViewController] casting {}", castScreen_ ? castScreen_->name().toStdString() : "no screen");
    ScreenCaptureKitViewController::viewDidLoad();
    observations_.add(QString::fromLatin1(RTCScreenCapturer::kMoveToExtendDisplay),
                      [this](const Notification&) { moveToExtendDisplay(); });
    observations_.add(QString::fromLatin1(RTCScreenCapturer::kDisableExtebdDisplay),
                      [this](const Notification&) { disableExtendDisplay(); });
}

QScreen* ScreenViewController::recordedCastScreen() const
{
    return castScreen_ ? castScreen_.data() : QGuiApplication::primaryScreen();
}

void ScreenViewController::didCreateVideoSource(const std::shared_ptr<VideoSource>& source)
{
    // A new call's capturer replaces the last one, which ends with it.
    captureController_ = RTCScreenCapturer::create(source);
    call_.switchToVirtualSpeakers();
    captureController_->castScreen = recordedCastScreen();
    captureController_->reportResolution = [](double width, double height) {
        SocketManager::shared().sendClientResolution(width, height);
    };
    // No extended display is made just to start the capture here: the screen is captured at once.
    captureController_->isExtendDisplayReady = true;
    if (isExtendDisplay_) {
        extendToVirtualDisplay();
        return;
    }
    captureController_->startScreenCapture();
}

bool ScreenViewController::startTcpCapture()
{
    // The extended display where this desktop can make one, else the cast screen.
    call_.switchToVirtualSpeakers();
    tcpCast_.start(recordedCastScreen(), true);
    return true;
}

void ScreenViewController::endCapture(std::function<void()> afterStop)
{
    if (std::shared_ptr<RTCScreenCapturer> capturer = std::move(captureController_))
        capturer->stopScreenCapture();
    tcpCast_.stop();
    afterStop();
}

void ScreenViewController::floatingBarDidClickExtend()
{
    if (isExtendDisplay_) {
        if (captureController_) {
            captureController_->isExtendDisplayEnable = false;
            captureController_->stopScreenCapture();
            captureController_->startScreenCapture();
        }
        MainQueue::async(this, [this] { moveWindowToCastScreen(); });
        isExtendDisplay_ = false;
        return;
    }
    isExtendDisplay_ = true;
    if (!captureController_)
        return;
    captureController_->stopScreenCapture();
    extendToVirtualDisplay();
}

void ScreenViewController::extendToVirtualDisplay()
{
    captureController_->isExtendDisplayEnable = true;
    QString whyNot;
    if (!captureController_->createVirtualDisplay(recordedCastScreen(), &whyNot))
        extendUnavailable(whyNot);
}

void ScreenViewController::extendUnavailable(const QString& reason)
{
    // The cast goes on with the screen it showed; the user reads why nothing else happened.
    LC_LOG_WARN("[ScreenViewController] no extended display: {}", reason);
    isExtendDisplay_ = false;
    if (captureController_) {
        captureController_->isExtendDisplayEnable = false;
        captureController_->startScreenCapture();
    }
    HomeManger::showToast(Localization::localized(QStringLiteral("ExtendScreenUnavailableTitle")));
}

void ScreenViewController::screenParametersDidChange()
{
    QScreen* screen = castScreen();
    if (isExtendDisplay_ || tcpCast_.castsExtendedDisplay() || !screen)
        return;
    const QRect frame = screen->geometry();
    LC_LOG_INFO("[ScreenViewController] the cast screen is now {}x{}", frame.width(), frame.height());
    SocketManager::shared().sendClientResolution(frame.width(), frame.height());
    moveWindow(QGuiApplication::primaryScreen());
    // The capture was made for the screen's old size.
    if (captureController_)
        captureController_->followDisplayChange();
    tcpCast_.followDisplayChange();
}

void ScreenViewController::floatingBarDidClickStop()
{
    // Nothing is remembered by this window, so nothing is forgotten: the window just closes.
    closeCastWindow();
}

void ScreenViewController::moveToExtendDisplay()
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(ScreenCaptureSession::kExtendedDisplayName))
            MainQueue::async(this, [this, target = QPointer(screen)] {
                moveWindow(target);
                floatingBarTop_ = kFloatingBarTop;
                layoutBar();
            });
}

void ScreenViewController::disableExtendDisplay()
{
    if (captureController_) {
        captureController_->session()->releaseVirtualDisplay();
        captureController_->isExtendDisplayReady = true;
    }
    MainQueue::async(this, [this] { moveWindowToCastScreen(); });
}

void ScreenViewController::moveWindowToCastScreen()
{
    if (!castScreen_)
        return;
    moveWindow(castScreen_);
    floatingBarTop_ = kFloatingBarTop;
    layoutBar();
}

} // namespace lc
