#pragma once

// The window of one screen cast, from the cast request to the stop. Its top-level window becomes a
// frameless overlay over the cast screen that stays above other windows and lets the pointer through
// except over its own controls. It asks the moderator (CastPermissionRequest), follows the board's
// choice of transport, owns the cast's WebRTC client and screen recorder, lets the board's touches
// move the pointer while the transport is up, and tears everything down on every way out: the board's
// "closeCastView", the stop button, a refused request, the window closing. Main thread.

#include "app/casting/CastAudioDefaults.h"
#include "app/casting/CastClientReports.h"
#include "app/casting/ScreenCastStage.h"
#include "app/casting/TcpScreenCast.h"
#include "app/capture/RTCClientDelegate.h"
#include "app/castkit/AnnotationColorFloatingBar.h"
#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/ui/CastPermissionRequest.h"
#include "app/ui/TutorialViewDelegate.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointF>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QScreen;

namespace lc {

class RTCClient;
class ReverseControlSession;
class PaintView;
class ScreenCaptureTutorialView;
class ScreenRecorder;
class VideoSource;

class ScreenCaptureKitViewController : public ViewController,
                                       public CastPermissionHost,
                                       public ScreenViewFloatingBarDelegate,
                                       public AnnotationColorFloatingBarDelegate,
                                       public TutorialViewDelegate,
                                       public CastCallHost {
    Q_OBJECT
public:
    // What the window needs of the application around it; the shell fills it.
    struct Environment {
        std::function<void(bool enabled)> setMainToolbarEnabled;
        std::function<void()> showMainWindow;
        // The content chooser, for changing what is cast; null when none is built in.
        std::function<QDialog*()> makeMirrorContentSelectSheet;
        // Where the allow list cannot hide applications from a whole-screen cast: whether to warn now,
        // and the warning, whose answer says whether the user goes on. Unset: no warning.
        std::function<bool()> wholeScreenWarningNeeded;
        std::function<QDialog*(std::function<void(bool goOn)> answer)> makeWholeScreenWarning;
    };
    static Environment& environment();

    static constexpr Duration kDotInterval{100};
    static constexpr Duration kCheckResolutionInterval{3000};
    static constexpr Duration kTcpReadyDelay{1000};
    static constexpr int kFloatingBarTop = 40;
    // Room around the bar where it lives in an ordinary window.
    static constexpr int kOrdinaryWindowMargin = 8;

    explicit ScreenCaptureKitViewController(QWidget* parent = nullptr);
    ~ScreenCaptureKitViewController() override;

    // CastPermissionHost.
    void sendCastRequest() override;
    void sendCastRequestCancel() override;
    void startCast() override;
    void presentCastSheet(QDialog* sheet) override;
    void closeCastWindow() override;
    void setMainToolbarEnabled(bool enabled) override;

    // The board's messages during the cast ("ReceiveSocketMessage").
    void handle(const QVariantMap& message);
    void setupRTCClient();
    // Starts the capture of the chosen content and tells the board its size.
    void mirrorStart();
    // Every start of the recorder: the overlay goes to the cast screen, the board learns its size.
    void moveFloatingBarToDisplay();
    void updateResolution();
    void checkResolution();
    // "closeCastView" and "StopCallUp".
    void closeView();
    void stopMirror();

    // The floating tool bar and the colour strip.
    void floatingBarDidClickScreenshot() override;
    void floatingBarDidClickAnnotation() override;
    void floatingBarDidClickExtend() override;
    void floatingBarDidClickStop() override;
    void floatingBarDidDrag(double dx, double dy) override;
    void colorBarDidSelectColor(const QColor& color) override;
    void colorBarDidSelectClearAll() override;
    void colorBarDidSelectUndo() override;
    void tutorialViewDidDismiss() override;

    // A board touch at `desktopPoint`: over the bar it expands it and the overlay takes the pointer;
    // elsewhere the bar collapses and the pointer passes (not while annotating or in the tutorial).
    void mouseEvent(QPointF desktopPoint);
    void handleMouseInsideBar();
    void handleMouseOutsideBar();
    void expandFloatingBar();
    void collapseFloatingBar();
    void dismissTutorial();
    void applyAnnotationMode();

    ScreenViewFloatingBar* screenViewFloatingBar() const { return screenViewFloatingBar_; }
    PaintView* paintView() const { return paintView_; }
    ScreenCaptureTutorialView* tutorialView() const { return tutorialView_; }
    // The bar's frame in the window, and whether the overlay takes the pointer everywhere now.
    QRect barFrame() const;
    bool takesPointer() const { return takesPointer_; }
    // The bar lives in an ordinary top-level window that the desktop places (a Wayland compositor),
    // not in an overlay over the cast screen: it stays expanded, drags move nothing, there is no
    // annotation over the screen and no tutorial pointing into it.
    bool barInOrdinaryWindow() const { return barInOrdinaryWindow_; }

    ScreenCastStage stage() const { return machine_.stage(); }
    const CastPermissionRequest& permission() const { return permission_; }
    const std::shared_ptr<RTCClient>& client() const { return client_; }
    const std::shared_ptr<ScreenRecorder>& screenRecorder() const { return screenRecorder_; }
    bool hasReverseControl() const { return reverseControl_ != nullptr; }
    bool isDotTimerActive() const { return dotTimer_.isActive(); }
    bool isCheckResolutionTimerActive() const { return checkResolutionTimer_.isActive(); }
    // The screen the overlay covers.
    QScreen* castScreen() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dismissViewController(QDialog* sheet) override;

    // What the capture-session window (ScreenViewController) does its own way: the capture made for a
    // WebRTC call, the raw TCP path, and the end of the capture when the cast ends.
    void didCreateVideoSource(const std::shared_ptr<VideoSource>& source) override;
    virtual void startTcpPath();
    virtual void endCapture(bool sayBye, std::shared_ptr<RTCClient> client);

    void viewDidLoad();
    void configureOverlayWindow();
    void showBarInOrdinaryWindow(QWidget* top);
    void refreshShape();
    void buildBar();
    void layoutBar();
    bool tutorialGuard();
    void moveWindow(QScreen* screen);
    void windowWillClose();
    void carryOut(ScreenCastEffects effects);
    // Casting a whole screen where the allow list cannot hide anything: the warning first, and `goOn`
    // only when the user goes on; otherwise the cast ends.
    bool needsWholeScreenWarning() const;
    void askBeforeWholeScreen(std::function<void()> goOn);
    void showExtendedDisplayUnavailable(const QString& reason);

    // Reports of the current client, on the main thread.
    void didChangeConnectionState(int state) override;
    void sendSignal(const QJsonObject& message) override;
    const RTCClient* currentClient() const override { return client_.get(); }
    const char* logTag() const override { return "ScreenCaptureKitViewController"; }

    void handleTouch(const QVariantMap& message);
    void handleMultiTouch(const QVariantMap& message);
    std::optional<QPointF> desktopPoint(double x, double y) const;

    CastPermissionRequest permission_{*this};
    ScreenCastMachine machine_;
    CastAudioDefaults audioDefaults_;
    std::shared_ptr<RTCClient> client_;
    std::shared_ptr<CastClientReports> reports_;
    std::shared_ptr<ScreenRecorder> screenRecorder_;
    TcpScreenCast tcpCast_;
    std::unique_ptr<ReverseControlSession> reverseControl_;
    Timer dotTimer_;
    Timer checkResolutionTimer_;
    QWidget* dot_ = nullptr;
    PaintView* paintView_ = nullptr;
    ScreenViewFloatingBar* screenViewFloatingBar_ = nullptr;
    ScreenCaptureTutorialView* tutorialView_ = nullptr;
    int floatingBarTop_ = kFloatingBarTop;
    double floatingBarLeft_ = 0; // from the view's horizontal centre
    int barWidth_ = ScreenViewFloatingBar::kCollapsedWidth;
    bool isMouseEntered_ = false;
    bool takesPointer_ = true;
    Observations observations_;
    QPointer<QWidget> topLevel_;
    bool loaded_ = false;
    bool configured_ = false;
    bool closed_ = false;
    bool warnBeforeCast_ = false;
    bool barInOrdinaryWindow_ = false;
};

} // namespace lc
