#pragma once

// The window of one screen cast, from the cast request to the stop. Its top-level window becomes a
// frameless overlay over the cast screen that stays above other windows and lets the pointer through
// except over its own controls. Its life is a cast window's (CastWindowController: the moderator's
// admission, every way out) and its call the board's choice of transport (CastCall); of its own it
// has the screen recorder that feeds the call, the floating bar and the annotation, and the board's
// touches that move the pointer while the transport is up. Main thread.

#include "app/casting/CastCall.h"
#include "app/casting/TcpScreenCast.h"
#include "app/castkit/AnnotationColorFloatingBar.h"
#include "app/castkit/CastWindowController.h"
#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/ui/OverlayWindowShape.h"
#include "app/ui/TutorialViewDelegate.h"
#include "platform/foundation/Clock.h"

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
class PaintView;
class ScreenCaptureTutorialView;
class ScreenRecorder;
class VideoSource;

class ScreenCaptureKitViewController : public CastWindowController,
                                       public ScreenViewFloatingBarDelegate,
                                       public AnnotationColorFloatingBarDelegate,
                                       public TutorialViewDelegate {
    Q_OBJECT
public:
    // What the window needs of the application around it beyond what every cast window needs; the
    // shell fills it.
    struct Environment {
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
    static constexpr int kFloatingBarTop = 40;
    // Room around the bar where it lives in an ordinary window.
    static constexpr int kOrdinaryWindowMargin = 8;

    explicit ScreenCaptureKitViewController(QWidget* parent = nullptr);
    ~ScreenCaptureKitViewController() override;

    // CastPermissionHost.
    void sendCastRequest() override;
    void startCast() override;
    // The moderator's answers hang from the main window.
    void presentCastSheet(QDialog* sheet) override;

    // Starts the capture of the chosen content and tells the board its size.
    void mirrorStart();
    // Every start of the recorder: the overlay goes to the cast screen, the board learns its size.
    void moveFloatingBarToDisplay();
    void updateResolution();
    void checkResolution();
    // A display changed its mode: "updateResolution" goes round and the overlay covers its screen again.
    virtual void screenParametersDidChange();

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

    ScreenCastStage stage() const { return call_.stage(); }
    const std::shared_ptr<RTCClient>& client() const { return call_.client(); }
    const std::shared_ptr<ScreenRecorder>& screenRecorder() const { return screenRecorder_; }
    bool hasReverseControl() const { return call_.hasReverseControl(); }
    bool isDotTimerActive() const { return dotTimer_.isActive(); }
    bool isCheckResolutionTimerActive() const { return checkResolutionTimer_.isActive(); }
    // The screen the overlay covers.
    QScreen* castScreen() const;

protected:
    // The board's messages during the cast ("ReceiveSocketMessage").
    void handle(const QVariantMap& message) override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    // Every way out: the call ends (with its one "bye"), the recorder stops, the content is forgotten.
    void endCast() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dismissViewController(QDialog* sheet) override;

    // What the capture-session window (ScreenViewController) does its own way: the capture made for a
    // WebRTC call, the raw TCP path, and the end of the capture when the cast ends.
    virtual void didCreateVideoSource(const std::shared_ptr<VideoSource>& source);
    virtual bool startTcpCapture();
    virtual void endCapture(std::function<void()> afterStop);

    void configureOverlayWindow();
    void showBarInOrdinaryWindow(QWidget* top);
    void refreshShape();
    // What the overlay draws and where it takes the pointer, in its window's coordinates.
    OverlayWindowShape::Regions overlayRegions() const;
    void buildBar();
    void layoutBar();
    bool tutorialGuard();
    void moveWindow(QScreen* screen);
    // Casting a whole screen where the allow list cannot hide anything: the warning first, and `goOn`
    // only when the user goes on; otherwise the cast ends.
    bool needsWholeScreenWarning() const;
    void askBeforeWholeScreen(std::function<void()> goOn);
    void showExtendedDisplayUnavailable(const QString& reason);
    // The sheets of the cast itself (its bar's questions, its display) hang from the overlay, over the
    // cast screen, and the board sees them through the allow list.
    void presentOverCast(QDialog* sheet);

    void handleTouch(const QVariantMap& message);
    void handleMultiTouch(const QVariantMap& message);
    std::optional<QPointF> desktopPoint(double x, double y) const;

    CastCall call_;
    std::shared_ptr<ScreenRecorder> screenRecorder_;
    TcpScreenCast tcpCast_;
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
    OverlayWindowShape* overlayShape_ = nullptr;
    bool configured_ = false;
    bool warnBeforeCast_ = false;
    bool barInOrdinaryWindow_ = false;
};

} // namespace lc
