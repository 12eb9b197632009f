#pragma once

// The board view: the window in which the user watches the board's own screen and acts on it. It shows
// the board's stream (LCPlayer over the screen WebSocket, or RTCPlayer over WebRTC, as the board chose in
// its host information), lays the annotation layer over it, and offers a tool bar with the pen strip,
// touch mode, annotation mode and a screenshot button. It starts the board's stream (waiting first while
// a previous cast is still closing), follows the board's picture size, turns mouse input into the
// board's touches (touch mode: also the keyboard) or annotation strokes, and tears everything down on
// every way out: "closeCastView", the board's "StopCallDown", or the user closing the window. A touch
// left down on the board is always lifted: when the window closes and when a right is withdrawn.
// Main thread.

#include "app/boardview/AnnotationColorBar.h"
#include "app/castkit/PaintView.h"
#include "app/core/HostLayout.h"
#include "app/ui/TutorialViewDelegate.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <functional>
#include <optional>

class QAction;
class QMainWindow;
class QPushButton;
class QToolBar;

namespace lc {

class BoardScreenSurface;
class LCPlayer;
class RTCPlayer;
class SyncTutorialView;

// Where a point of the window lies on the board: the paint view's frame stands for the board's whole
// screen (top left = 0, 0). Points outside give coordinates outside the board; an unknown board size
// gives 0.
QPointF boardPointFor(QPointF windowPoint, const QRectF& paintFrame, std::optional<double> boardWidth,
                      std::optional<double> boardHeight);
// Whether a press at `windowPoint` lies on `frame`: the left and bottom edges belong to it, the top and
// right ones do not (as the board's own coordinates, whose origin is at the bottom left, count them).
bool frameTakesPoint(const QRectF& frame, QPointF windowPoint);

class IFPViewController : public ViewController,
                          public PaintViewDelegate,
                          public AnnotationColorBarDelegate,
                          public TutorialViewDelegate {
    Q_OBJECT
public:
    static constexpr double kTouchInterval = 0.1; // seconds between two touch moves in touch mode
    static constexpr Duration kClearAnnotationDelay{2000};
    static constexpr Duration kReadyDelay{1000};
    static constexpr QSize kButtonSize{30, 23};
    static constexpr int kPlayerTop = 40;
    static constexpr int kPlayerSide = 71;
    static constexpr int kPlayerBottom = 38;

    // What the window needs of the application around it; the shell fills it.
    struct Environment {
        std::function<void()> showMainWindow;
    };
    static Environment& environment();

    explicit IFPViewController(QWidget* parent = nullptr);
    ~IFPViewController() override;

    // Board messages and notifications.
    void handle(const QVariantMap& message);
    void webRTCColoseTimeout();
    void onWindowsResolutionChanged(const QVariantMap& userInfo);
    void closeView();
    void stopIFPMirror();

    // Tool bar.
    void screenshotClick();
    void touchModeClick();
    void annotationModeClick();
    void clientRefreshTouch();
    void clientRefreshAnnotation();
    void screenshotSaved();

    // Mouse input from the annotation layer.
    void paintViewMouseDown(QMouseEvent* event) override;
    void paintViewMouseDragged(QMouseEvent* event) override;
    void paintViewMouseUp(QMouseEvent* event) override;
    void colorBarDidSelectColor(const QColor& color) override;
    void colorBarDidSelectClearAll() override;
    void colorBarDidSelectUndo() override;
    void tutorialViewDidDismiss() override;
    void clearAllAnnotation();

    TouchMode touchMode = TouchMode::none;
    double lastTouchTimestamp = 0;
    double touchInterval = kTouchInterval;
    bool isDrawing = false;
    std::optional<QSizeF> windowsCurrentFrameSize;

    BoardScreenSurface* player() const { return IFPView_; }
    LCPlayer* lcPlayer() const;
    RTCPlayer* rtcPlayer() const;
    PaintView* paintView() const { return paintView_; }
    AnnotationColorBar* colorCollectionView() const { return colorCollectionView_; }
    bool isColorBarShown() const;
    QPushButton* touchModeButton() const { return touchModeButton_; }
    QPushButton* annotationModeButton() const { return annotationModeButton_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }
    SyncTutorialView* tutorialView() const { return tutorialView_; }
    QToolBar* toolbar() const { return toolbar_; }
    // The aspect (height / width) the player keeps now, and the paint view's share of its width.
    double playerAspect() const;
    double paintWidthFactor() const { return paintWidthFactor_; }
    bool isClearPending() const { return clearTimer_.isActive(); }
    bool isClosed() const { return closed_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void setUpWindow();
    void viewDidAppear();
    void installToolbar(QMainWindow* window);
    void layoutPlayer();
    void startTcp();
    void endWaitAndStartTcp();
    void startWebRTC();
    void dismissTutorial();
    void windowWillClose();
    void teardown();
    void setColorBarShown(bool shown);
    void applyTouchButtonLook(bool enabled);
    void applyAnnotationButtonLook(bool enabled);

    // Input (IFPInput.cpp).
    bool canSendTouch() const;
    QPointF convertToBoardPoint(QPointF windowPoint) const;
    QRectF paintFrame() const;
    QRectF playerFrame() const;
    void sendTouch(QPointF boardPoint, const char* action);
    void sendClearAnnotation(const char* action);
    void scheduleClearAll();
    void cancelClearAll();
    // A stroke opened on the board ("down") is closed ("up") at its last point.
    void liftOpenTouch();

    BoardScreenSurface* IFPView_ = nullptr;
    // What the player waits for, over its black, until the board's first picture comes.
    QWidget* waiting_ = nullptr;
    PaintView* paintView_ = nullptr;
    AnnotationColorBar* colorCollectionView_ = nullptr;
    QPushButton* screenshotButton_ = nullptr;
    QPushButton* touchModeButton_ = nullptr;
    QPushButton* annotationModeButton_ = nullptr;
    SyncTutorialView* tutorialView_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* colorBarAction_ = nullptr;
    QPointer<QWidget> topLevel_;
    Observations observations_;
    Timer clearTimer_;
    double paintWidthFactor_ = 1.0;
    QPointF lastBoardPoint_;
    TouchMode drawingMode_ = TouchMode::none;
    bool appeared_ = false;
    bool closed_ = false;
};

} // namespace lc
