#pragma once

// The window that casts this computer's camera and microphone to the board. Its life is a cast
// window's (CastWindowController: the moderator's admission, every way out) and its call the board's
// choice of transport (CastCall), for which it captures the camera: WebRTC with RTCCameraCapturer, or
// raw H.264 and sound over TCP with LCCameraCapture. Of its own it shows the camera, lets the user pick
// the camera and mute the microphone (muted at the start of every camera cast), follows cameras plugged
// in and unplugged (MediaDeviceManager), takes stills for the board, and at the end releases the camera
// and tells the board keepDisplay false. Main thread.

#include "app/casting/CastCall.h"
#include "app/castkit/CastWindowController.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QComboBox;
class QPushButton;

namespace lc {

class BoardScreenSurface;
class LCCameraCapture;
class MediaDeviceManager;
class RTCCameraCapturer;
class RTCClient;

class CameraViewController : public CastWindowController {
    Q_OBJECT
public:
    // What the window needs of the application around it beyond what every cast window needs; the
    // shell fills it.
    struct Environment {
        // The still view that takes this window's content after a confirmed still; null: no still view.
        std::function<QWidget*(const QString& stillPath)> makeStillView;
    };
    static Environment& environment();

    explicit CameraViewController(QWidget* parent = nullptr);
    ~CameraViewController() override;

    // Set by the still view's back action before the window shows this controller: the cast starts at
    // once, without a new request.
    bool isFromScreenshot = false;

    // CastPermissionHost.
    void sendCastRequest() override;
    void startCast() override;

    void startCameraMirror();
    void audioMuteClick();
    void screenshotClick();
    void cameraPopupButtonWasSelected(int index);
    void reloadCameraPopup();
    void showCameraErrorAlert();
    void showCameraNotFoundAlert();

    ScreenCastStage stage() const { return call_.stage(); }
    const std::shared_ptr<RTCClient>& client() const { return call_.client(); }
    const std::shared_ptr<RTCCameraCapturer>& captureController() const { return captureController_; }
    const std::shared_ptr<LCCameraCapture>& tcpScreenCapture() const { return tcpScreenCapture_; }
    MediaDeviceManager* mediaDeviceManager() const { return mediaDeviceManager_.get(); }
    QComboBox* cameraPopupButton() const { return cameraPopupButton_; }
    QPushButton* audioMuteButton() const { return audioMuteButton_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void handle(const QVariantMap& message) override;
    void endCast() override;
    bool alertEndsCast(const AlertSheet& alert) const override;
    void resizeEvent(QResizeEvent* event) override;
    void dismissViewController(QDialog* sheet) override;

private:
    void installToolbar();
    void layoutViews();
    // The capture for the call.
    void didCreateVideoSource(const std::shared_ptr<VideoSource>& source);
    bool startTcpCapture();
    void endCapture(std::function<void()> afterStop);
    void startDeviceWatch();
    void updateMuteImage();
    void showScreenshotSheet(const QString& stillPath);
    void presentAlert(const QString& title, const QString& description, RequestType request);

    CastCall call_;
    std::shared_ptr<RTCCameraCapturer> captureController_;
    std::shared_ptr<LCCameraCapture> tcpScreenCapture_;
    std::unique_ptr<MediaDeviceManager> mediaDeviceManager_;
    BoardScreenSurface* cameraView_;
    QPushButton* screenshotButton_;
    QPushButton* audioMuteButton_;
    QComboBox* cameraPopupButton_;
    Observations stillObservation_;
    // The stills this window took that no still view has taken over: removed when the window ends.
    QStringList stills_;
    bool reloadingPopup_ = false;
};

} // namespace lc
