// The screen-cast window: its overlay, its life and every way it ends.

#include "app/casting/ScreenCaptureKitViewController.h"

#include "app/casting/MirrorContentSelectSheet.h"
#include "app/casting/ScreenCaptureTutorialView.h"
#include "app/castkit/PaintView.h"
#include "app/capture/ScreenRecorder.h"
#include "app/channel/MouseAction.h"
#include "app/channel/SocketManager.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/input/WindowStacking.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

namespace lc {

namespace {

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

} // namespace

ScreenCaptureKitViewController::Environment& ScreenCaptureKitViewController::environment()
{
    static Environment env;
    return env;
}

ScreenCaptureKitViewController::ScreenCaptureKitViewController(QWidget* parent)
    : CastWindowController(Role{.name = "screen", .logTag = "ScreenCaptureKitViewController", .postsStopScreenMirrorOnDeny = true},
                           parent),
      call_(CastCall::Window{
          .context = this,
          .logTag = "ScreenCaptureKitViewController",
          .name = "screen",
          .boardControlsPointer = true,
          .fixesOfferProfile = true,
          .didCreateVideoSource = [this](const std::shared_ptr<VideoSource>& source) { didCreateVideoSource(source); },
          .startTcpCapture = [this] { return startTcpCapture(); },
          .endCapture = [this](std::function<void()> afterStop) { endCapture(std::move(afterStop)); },
      })
{
    setObjectName(QStringLiteral("ScreenCaptureKitViewController"));
    dot_ = new QWidget(this);
    dot_->setFixedSize(1, 1);
    dot_->setAutoFillBackground(true);
    QPalette palette = dot_->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 77));
    dot_->setPalette(palette);
    dot_->hide();
}

ScreenCaptureKitViewController::~ScreenCaptureKitViewController()
{
    endNow();
}

void ScreenCaptureKitViewController::viewDidAppear()
{
    if (!configured_)
        MainQueue::async(this, [this] { configureOverlayWindow(); });
    dotTimer_.start(kDotInterval, true, [this] { dot_->setVisible(!dot_->isVisible()); });
}

void ScreenCaptureKitViewController::viewDidLoad()
{
    isAnnotationMode = false;
    barInOrdinaryWindow_ = WindowStacking::floatingControls() == WindowStacking::FloatingControls::ordinaryWindow;
    buildBar();
    // The tutorial points at the bar from around it on a dimmed screen: only an overlay has the room.
    if (!TutorialOverlay::isSeen(ScreenCaptureTutorialView::seen()) && !barInOrdinaryWindow_) {
        tutorialView_ = new ScreenCaptureTutorialView(this);
        tutorialView_->setDelegate(this);
        tutorialView_->setBar(screenViewFloatingBar_);
        // Without the tutorial the overlay shows and takes less of the screen.
        connect(tutorialView_, &TutorialOverlay::dismissed, this, [this] { refreshShape(); });
        // What the tutorial shows of itself moves with its tips.
        connect(tutorialView_, &TutorialOverlay::laidOut, this, [this] { refreshShape(); });
        tutorialView_->setGeometry(rect());
        tutorialView_->show();
    }
    observations_.add(QString::fromLatin1(ScreenRecorder::kMoveFloatingBarToDisplay),
                      [this](const Notification&) { moveFloatingBarToDisplay(); }, Delivery::PostingThread);
    observations_.add(QString::fromLatin1(kUpdateResolutionNotification), [this](const Notification&) { updateResolution(); });
    // The warning hangs from the overlay, so it waits until the overlay is set up.
    if (needsWholeScreenWarning())
        warnBeforeCast_ = true;
    else
        permission_.load();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, [this] {
            if (!closed_)
                screenParametersDidChange();
        });
}

void ScreenCaptureKitViewController::screenParametersDidChange()
{
    post(kUpdateResolutionNotification);
    moveWindow(castScreen());
}

void ScreenCaptureKitViewController::configureOverlayWindow()
{
    if (configured_ || closed_)
        return;
    configured_ = true;
    QWidget* top = window();
    watchWindow(top);
    if (barInOrdinaryWindow_) {
        showBarInOrdinaryWindow(top);
        return;
    }
    // The overlay: no frame, above ordinary windows, nothing of its own painted but its controls. The
    // window manager does not take it in: a frame around it would not carry its input shape and would
    // take every click over the screen where a compositing manager shows the window whole.
    top->hide();
    top->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint);
    top->setAttribute(Qt::WA_ShowWithoutActivating);
    overlayShape_ = new OverlayWindowShape(top, [this] { return overlayRegions(); });
    connect(overlayShape_, &OverlayWindowShape::translucencyChanged, this, [this](bool translucent) {
        update();
        // Without compositing the tutorial darkens nothing and stands its tips on plates.
        if (tutorialView_)
            tutorialView_->setTranslucent(translucent);
    });
    if (tutorialView_)
        tutorialView_->setTranslucent(OverlayWindowShape::isTranslucent());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        top->setGeometry(screen->geometry());
    top->show();
    LC_LOG_INFO("[ScreenCaptureKitViewController] overlay over {}", castScreen() ? castScreen()->name().toStdString() : "no screen");
    refreshShape();
    if (warnBeforeCast_) {
        warnBeforeCast_ = false;
        askBeforeWholeScreen([this] { permission_.load(); });
    }
}

void ScreenCaptureKitViewController::showBarInOrdinaryWindow(QWidget* top)
{
    // The desktop frames, places and stacks this window like any other; it holds just the bar.
    top->hide();
    top->setWindowFlags(Qt::Window);
    top->setFixedSize(ScreenViewFloatingBar::kExpandedWidth + 2 * kOrdinaryWindowMargin,
                      ScreenViewFloatingBar::kHeight + 2 * kOrdinaryWindowMargin);
    top->show();
    LC_LOG_INFO("[ScreenCaptureKitViewController] the bar is in an ordinary window: the desktop places and stacks it");
    if (warnBeforeCast_) {
        warnBeforeCast_ = false;
        askBeforeWholeScreen([this] { permission_.load(); });
    }
}

bool ScreenCaptureKitViewController::needsWholeScreenWarning() const
{
    const Environment& env = environment();
    return HomeManger::shared().mirrorContentType == MirrorContentType::screen && env.wholeScreenWarningNeeded
           && env.makeWholeScreenWarning && env.wholeScreenWarningNeeded();
}

void ScreenCaptureKitViewController::askBeforeWholeScreen(std::function<void()> goOn)
{
    LC_LOG_INFO("[ScreenCaptureKitViewController] the allow list cannot hide applications here: asking first");
    QDialog* sheet = environment().makeWholeScreenWarning([this, self = QPointer(this), goOn = std::move(goOn)](bool go) {
        if (!self || closed_)
            return;
        LC_LOG_INFO("[ScreenCaptureKitViewController] whole-screen cast {}", go ? "accepted" : "declined");
        if (go)
            goOn();
        else
            closeCastWindow();
    });
    // Not through dismissViewController: this sheet's answer is its own, not a permission answer.
    presentAsSheet(window(), sheet);
}

QScreen* ScreenCaptureKitViewController::castScreen() const
{
    QWidget* top = window();
    return top && top->screen() ? top->screen() : QGuiApplication::primaryScreen();
}

void ScreenCaptureKitViewController::refreshShape()
{
    // Shapes belong to overlay windows: an ordinary window keeps its whole self.
    if (overlayShape_ && !closed_ && !barInOrdinaryWindow_)
        overlayShape_->refresh();
}

OverlayWindowShape::Regions ScreenCaptureKitViewController::overlayRegions() const
{
    const QPoint offset = mapTo(window(), QPoint(0, 0));
    const QRegion whole(rect());
    const bool tutorial = tutorialView_ && tutorialView_->isVisible();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(barFrame()), ScreenViewFloatingBar::kCornerRadius, ScreenViewFloatingBar::kCornerRadius);
    const QRegion bar(rounded.toFillPolygon().toPolygon());
    OverlayWindowShape::Regions regions;
    if (tutorial) {
        // The tutorial dims the whole screen where that can be seen; elsewhere only its tips and arrows
        // cover the screen. Any click dismisses it.
        regions.drawn = OverlayWindowShape::isTranslucent()
                            ? whole
                            : bar + tutorialView_->shownRegion().translated(tutorialView_->pos());
        regions.input = whole;
    } else {
        // The bar, the blinking dot and the strokes (painted while annotating); nothing else covers the
        // screen. The pointer reaches the bar, everything while annotating, and everything while the
        // pointer is over the bar where an invisible window can take it.
        regions.drawn = bar + QRegion(dot_->geometry()) + (paintView_ ? paintView_->drawnRegion() : QRegion());
        regions.input = isAnnotationMode || (takesPointer_ && OverlayWindowShape::isTranslucent()) ? whole : bar;
    }
    regions.drawn.translate(offset);
    regions.input.translate(offset);
    return regions;
}

void ScreenCaptureKitViewController::paintEvent(QPaintEvent*)
{
    // The overlay paints nothing of its own: the tutorial darkens the screen itself.
}

void ScreenCaptureKitViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    if (tutorialView_)
        tutorialView_->setGeometry(rect());
    layoutBar();
}

bool ScreenCaptureKitViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (screenViewFloatingBar_ && watched == screenViewFloatingBar_) {
        if (event->type() == QEvent::Enter)
            handleMouseInsideBar();
        else if (event->type() == QEvent::Leave)
            handleMouseOutsideBar();
    } else if (paintView_ && watched == paintView_ && event->type() == QEvent::MouseMove) {
        refreshShape();
    }
    if (watched == topLevel_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        MainQueue::async(this, [this] { refreshShape(); });
    return CastWindowController::eventFilter(watched, event);
}

void ScreenCaptureKitViewController::moveWindow(QScreen* screen)
{
    QWidget* top = topLevel_;
    // An ordinary window stays where the desktop and the user put it.
    if (!top || !screen || closed_ || barInOrdinaryWindow_)
        return;
    top->setGeometry(screen->geometry());
    refreshShape();
}

// Sending and starting.

void ScreenCaptureKitViewController::sendCastRequest()
{
    SocketManager::shared().sendCastRequest(QString(), CastCategory::screen);
}

void ScreenCaptureKitViewController::startCast()
{
    if (closed_)
        return;
    call_.approve();
    // The cast's sound stays off until the board lets it through ("audio" "mute" with another action
    // than "enable"); the user's own mute starts off.
    isHostAudioEnabled = true;
    isLocalAudioMuted = false;
    SocketManager::shared().sendStartCall(QStringLiteral("up"), CastCategory::screen);
}

void ScreenCaptureKitViewController::presentCastSheet(QDialog* sheet)
{
    // The request's sheets hang from the main window, where the request was made, as every other sheet
    // does: the overlay spans the screen, and a sheet at its top would lie over whatever is there. While
    // the first cast's tutorial holds the screen (and the pointer), they stay over it instead: a window
    // shown elsewhere would take the pointer from the tutorial and sit dimmed under it.
    QWidget* main = mainWindow();
    const bool tutorialShown = tutorialView_ && tutorialView_->isVisible();
    if (main && main != window() && main->isVisible() && !tutorialShown) {
        presentAsSheetOn(main, sheet);
        return;
    }
    presentOverCast(sheet);
}

void ScreenCaptureKitViewController::presentOverCast(QDialog* sheet)
{
    presentAsSheet(sheet);
    // With the allow list on, the capture leaves this program out; the sheet is let through so that the
    // board sees it over the cast.
    QPointer<QDialog> guard(sheet);
    MainQueue::async(this, [this, guard] {
        if (!guard || !screenRecorder_)
            return;
        screenRecorder_->ownExceptedWindowIDs.insert(static_cast<quint32>(guard->winId()));
        screenRecorder_->refreshAllowListFilter();
    });
}

void ScreenCaptureKitViewController::dismissViewController(QDialog* sheet)
{
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet);
        alert && alert->requestType() == RequestType::clearAnnotation && alert->confirmType() == ConfirmType::confirm)
        paintView_->clearAll();
    CastWindowController::dismissViewController(sheet);
    // A new content chosen during the cast: the recorder starts over on it.
    if (const auto* chooser = qobject_cast<MirrorContentSelectSheet*>(sheet);
        chooser && chooser->confirmType() == ConfirmType::confirm && screenRecorder_) {
        auto restart = [this] {
            const std::shared_ptr<ScreenRecorder> recorder = screenRecorder_;
            if (!recorder)
                return;
            recorder->hasCapturePermission([this, self = QPointer(this), recorder](bool granted) {
                if (!self || !granted || screenRecorder_ != recorder)
                    return;
                recorder->stop([this, self] {
                    if (!self)
                        return;
                    mirrorStart();
                    handleMouseOutsideBar();
                });
            });
        };
        if (needsWholeScreenWarning())
            askBeforeWholeScreen(std::move(restart));
        else
            restart();
    }
}

// The end.

void ScreenCaptureKitViewController::endCast()
{
    call_.close();
    dotTimer_.stop();
    checkResolutionTimer_.stop();
    HomeManger::shared().currentMirrorContent.reset();
}

void ScreenCaptureKitViewController::endCapture(std::function<void()> afterStop)
{
    tcpCast_.stop();
    if (std::shared_ptr<ScreenRecorder> recorder = std::move(screenRecorder_)) {
        recorder->onSafeToDisconnect = std::move(afterStop);
        // The recorder lives until its stop has run to the end.
        recorder->stop([recorder] {});
    } else {
        afterStop();
    }
}

} // namespace lc
