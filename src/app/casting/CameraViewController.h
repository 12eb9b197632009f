#pragma once

// The window that casts this computer's camera and microphone to the board. It asks the moderator
// (CastPermissionRequest), follows the board's choice of transport (WebRTC with RTCCameraCapturer, or
// raw H.264 and sound over TCP with LCCameraCapture), shows the camera, lets the user pick the camera and
// mute the microphone (muted at the start of every camera cast), follows cameras plugged in and
// unplugged (MediaDeviceManager), takes stills for the board, and on every way out releases the camera,
// says "bye" once and tells the board keepDisplay false. Main thread.

#include "app/casting/CastClientReports.h"
#include "app/casting/ScreenCastStage.h"
#include "app/ui/CastPermissionRequest.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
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

class CameraViewController : public ViewController, public CastPermissionHost, public CastCallHost {
    Q_OBJECT
public:
    // What the window needs of the application around it; the shell fills it.
    struct Environment {
        std::function<void(bool enabled)> setMainToolbarEnabled;
        std::function<void()> showMainWindow;
        // The still view that takes this window's content after a confirmed still; null: no still view.
        std::function<QWidget*(const QString& stillPath)> makeStillView;
    };
    static Environment& environment();

    static constexpr Duration kTcpReadyDelay{1000};
    static constexpr const char* kUpdateFeatureButton = "updateFeatureButton";

    explicit CameraViewController(QWidget* parent = nullptr);
    ~CameraViewController() override;

    // Set by the still view's back action before the window shows this controller: the cast starts at
    // once, without a new request.
    bool isFromScreenshot = false;

    // CastPermissionHost.
    void sendCastRequest() override;
    void sendCastRequestCancel() override;
    void startCast() override;
    void presentCastSheet(QDialog* sheet) override;
    void closeCastWindow() override;
    void setMainToolbarEnabled(bool enabled) override;

    void handle(const QVariantMap& message);
    void startCameraMirror();
    void stopCameraMirror();
    void audioMuteClick();
    void screenshotClick();
    void cameraPopupButtonWasSelected(int index);
    void reloadCameraPopup();
    void showCameraErrorAlert();
    void showCameraNotFoundAlert();
    void closeView();

    ScreenCastStage stage() const { return machine_.stage(); }
    const std::shared_ptr<RTCClient>& client() const { return client_; }
    const std::shared_ptr<RTCCameraCapturer>& captureController() const { return captureController_; }
    const std::shared_ptr<LCCameraCapture>& tcpScreenCapture() const { return tcpScreenCapture_; }
    MediaDeviceManager* mediaDeviceManager() const { return mediaDeviceManager_.get(); }
    QComboBox* cameraPopupButton() const { return cameraPopupButton_; }
    QPushButton* audioMuteButton() const { return audioMuteButton_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dismissViewController(QDialog* sheet) override;

    // CastCallHost.
    void didCreateVideoSource(const std::shared_ptr<VideoSource>& source) override;
    void didChangeConnectionState(int state) override;
    void sendSignal(const QJsonObject& message) override;
    const RTCClient* currentClient() const override { return client_.get(); }
    const char* logTag() const override { return "CameraViewController"; }

private:
    void viewDidLoad();
    void viewDidAppear();
    void installToolbar();
    void layoutViews();
    void setupRTCClient();
    void startTcpPath();
    void startDeviceWatch();
    void updateMuteImage();
    void showScreenshotSheet(const QString& stillPath);
    void presentAlert(const QString& title, const QString& description, RequestType request);
    // Shared by both ways out: the cast ends, the board is told, the home page refreshes.
    void endCast();
    void windowWillClose();
    void carryOut(ScreenCastEffects effects);

    CastPermissionRequest permission_{*this, false};
    ScreenCastMachine machine_;
    std::shared_ptr<RTCClient> client_;
    std::shared_ptr<CastClientReports> reports_;
    std::shared_ptr<RTCCameraCapturer> captureController_;
    std::shared_ptr<LCCameraCapture> tcpScreenCapture_;
    std::unique_ptr<MediaDeviceManager> mediaDeviceManager_;
    BoardScreenSurface* cameraView_;
    QPushButton* screenshotButton_;
    QPushButton* audioMuteButton_;
    QComboBox* cameraPopupButton_;
    Observations observations_;
    Observations stillObservation_;
    QPointer<QWidget> topLevel_;
    bool loaded_ = false;
    bool closed_ = false;
    bool reloadingPopup_ = false;
};

} // namespace lc
