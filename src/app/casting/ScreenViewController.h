#pragma once

// The capture-session screen-cast window: the screen it lies on (or the extended display it makes) is
// cast over WebRTC with RTCScreenCapturer, or as raw H.264 and sound over TCP when the board asks for
// that. It is the other screen-cast window's overlay, floating bar, annotation, tutorial, permission
// flow and close paths, with its own capture, its own extend button (the extended display switched
// on and off in place, no chooser) and no remembered content. The setting "screenCastPath" makes the
// home page open this one. Main thread.

#include "app/casting/ScreenCaptureKitViewController.h"

#include <QPointer>

namespace lc {

class RTCScreenCapturer;

class ScreenViewController : public ScreenCaptureKitViewController {
    Q_OBJECT
public:
    explicit ScreenViewController(QWidget* parent = nullptr);
    ~ScreenViewController() override;

    void floatingBarDidClickExtend() override;
    void floatingBarDidClickStop() override;
    // The board learns the size the cast screen has now, and the capture follows it; nothing changes
    // while an extended display is cast.
    void screenParametersDidChange() override;

    const std::shared_ptr<RTCScreenCapturer>& captureController() const { return captureController_; }
    const TcpScreenCast& tcpScreenCapture() const { return tcpCast_; }
    bool isExtendDisplay() const { return isExtendDisplay_; }
    // The screen the overlay was put on when it was shown: what the cast shows while the extended
    // display is off, and what the extended display is modelled on.
    QScreen* recordedCastScreen() const;

protected:
    void viewDidLoad() override;
    void didCreateVideoSource(const std::shared_ptr<VideoSource>& source) override;
    bool startTcpCapture() override;
    void endCapture(std::function<void()> afterStop) override;

private:
    void moveToExtendDisplay();
    void disableExtendDisplay();
    void moveWindowToCastScreen();
    // The capture moves to an extended display modelled on the cast screen, or stays on that screen
    // with a toast when this desktop cannot make one.
    void extendToVirtualDisplay();
    void extendUnavailable(const QString& reason);

    std::shared_ptr<RTCScreenCapturer> captureController_;
    QPointer<QScreen> castScreen_;
    bool isExtendDisplay_ = false;
};

} // namespace lc
