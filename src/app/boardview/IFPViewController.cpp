// The board view: its views, its tool bar, the start of the board's stream and every way it ends.

#include "app/boardview/IFPViewController.h"

#include "app/boardview/LCPlayer.h"
#include "app/boardview/RTCPlayer.h"
#include "app/boardview/SyncTutorialView.h"
#include "app/castkit/ImageButton.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/channel/KeyboardManger.h"
#include "app/channel/SocketManager.h"
#include "app/core/AppNotifications.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/DefaultTitleBar.h"
#include "app/ui/Palette.h"
#include "app/ui/WindowContent.h"
#include "app/ui/WindowOverlay.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace lc {

namespace {

constexpr const char* kUpdateFeatureButton = "updateFeatureButton";
constexpr double kDefaultBoardWidth = 1920;
constexpr double kDefaultBoardHeight = 1080;
constexpr int kToolbarSpace = 10;

QPushButton* makeToolbarButton(QWidget* parent, const QString& image, const std::optional<QString>& selected,
                               const QString& accessibleName)
{
    QPushButton* button = makeImageButton(parent, image, selected);
    button->setFixedSize(IFPViewController::kButtonSize);
    button->setIconSize(IFPViewController::kButtonSize);
    button->setAccessibleName(accessibleName);
    return button;
}

QSizeF boardSize()
{
    const SocketManager& socket = SocketManager::shared();
    return {socket.clientScreenWidth.value_or(kDefaultBoardWidth), socket.clientScreenHeight.value_or(kDefaultBoardHeight)};
}

bool isWindowsHost()
{
    return hostBuildModel == QLatin1String("windows");
}

} // namespace

IFPViewController::Environment& IFPViewController::environment()
{
    static Environment env;
    return env;
}

IFPViewController::IFPViewController(QWidget* parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("IFPViewController"));
    viewDidLoad();
}

IFPViewController::~IFPViewController()
{
    // Destroyed without closing (the program quits): the board's stream and touches still end.
    if (!closed_)
        teardown();
}

void IFPViewController::viewDidLoad()
{
    const HomeManger& home = HomeManger::shared();
    if (isWebRTCSynchronization)
        IFPView_ = new RTCPlayer(this);
    else
        IFPView_ = new LCPlayer(this);
    // Until the board's first picture comes the black says what it waits for.
    waiting_ = makeWaitingNote(IFPView_, Localization::localized(QStringLiteral("IFPMirrorWaitingDescription")));
    waiting_->setObjectName(QStringLiteral("waitingForScreen"));
    connect(IFPView_, &BoardScreenSurface::firstPictureArrived, waiting_, &QWidget::hide);
    paintView_ = new PaintView(this);
    paintView_->setObjectName(QStringLiteral("paintView"));
    paintView_->lineColor = Palette::penBlue();
    paintView_->isMirrorUp = false;
    paintView_->setDelegate(this);

    colorCollectionView_ = new AnnotationColorBar;
    colorCollectionView_->setDelegate(this);
    colorCollectionView_->setFixedSize(AnnotationColorBar::kBarSize);
    touchModeButton_ = makeToolbarButton(nullptr, QString(), QString(), QStringLiteral("touch"));
    applyTouchButtonLook(home.isTouchEnable);
    connect(touchModeButton_, &QPushButton::clicked, this, [this] { touchModeClick(); });
    annotationModeButton_ = makeToolbarButton(nullptr, QString(), QString(), QStringLiteral("annotation"));
    applyAnnotationButtonLook(home.isAnnotationEnable);
    connect(annotationModeButton_, &QPushButton::clicked, this, [this] { annotationModeClick(); });
    screenshotButton_ = makeToolbarButton(nullptr,
                                          home.isSavingScreenshot ? QStringLiteral("toolbar_photo_save_press")
                                                                  : QStringLiteral("toolbar_photo_save_normal"),
                                          std::nullopt, QStringLiteral("screenshot"));
    screenshotButton_->setEnabled(isHostSupportScreenshot);
    connect(screenshotButton_, &QPushButton::clicked, this, [this] { screenshotClick(); });

    // The player keeps the aspect of the reference picture; the paint view, as high as the player, has the
    // board's own aspect inside it. Its width factor is fixed here.
    const QSizeF board = boardSize();
    const QSizeF reference = isWindowsHost() ? board : QSizeF(kDefaultBoardWidth, kDefaultBoardHeight);
    paintWidthFactor_ = (board.width() * reference.height()) / (board.height() * reference.width());

    observations_.add(QString::fromLatin1(incoming::kClientRefreshAnnotation), [this](const Notification&) { clientRefreshAnnotation(); });
    observations_.add(QString::fromLatin1(incoming::kClientRefreshTouch), [this](const Notification&) { clientRefreshTouch(); });
    observations_.add(QString::fromLatin1(incoming::kScreenshotSaved), [this](const Notification&) { screenshotSaved(); });
    observations_.add(QString::fromLatin1(notifications::kCloseCastView), [this](const Notification&) { closeView(); });
    observations_.add(QString::fromLatin1(incoming::kStopCallDown), [this](const Notification&) { closeView(); });
    observations_.add(QStringLiteral("ReceiveSocketMessage"), [this](const Notification& n) { handle(n.userInfo); });
    observations_.add(QString::fromLatin1(HomeManger::kWebRTCCloseTimeoutNotification),
                      [this](const Notification&) { webRTCColoseTimeout(); });
    observations_.add(QString::fromLatin1(LCPlayer::kHostWindowsResolutionChanged),
                      [this](const Notification& n) { onWindowsResolutionChanged(n.userInfo); });
}

LCPlayer* IFPViewController::lcPlayer() const
{
    return qobject_cast<LCPlayer*>(IFPView_);
}

RTCPlayer* IFPViewController::rtcPlayer() const
{
    return qobject_cast<RTCPlayer*>(IFPView_);
}

void IFPViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        // The board is asked for its screen as the window shows, so that its answer and the screen socket
        // come while the window is mapped and laid out.
        if (!closed_ && !HomeManger::shared().needWaitClose && !isWebRTCSynchronization
            && !SocketManager::shared().isStartCallTcp)
            startTcp();
        // The window is shown but not yet on screen: its title, tool bar and overlay go in now, so that
        // its first layout and its first paint have them, instead of a second layout and paint after it.
        setUpWindow();
        MainQueue::async(this, [this] { viewDidAppear(); });
    }
}

void IFPViewController::setUpWindow()
{
    if (closed_)
        return;
    auto* window = qobject_cast<QMainWindow*>(this->window());
    if (!window)
        return;
    topLevel_ = window;
    window->installEventFilter(this);
    setDefaultTitleBar(window, Localization::localized(QStringLiteral("IFPMirrorTitle")));
    installToolbar(window);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colorWithHex(u"383c60"));
    window->setPalette(palette);
    if (!TutorialOverlay::isSeen(SyncTutorialView::seen())) {
        tutorialView_ = new SyncTutorialView;
        tutorialView_->setDelegate(this);
        tutorialView_->setButtons(touchModeButton_, annotationModeButton_, screenshotButton_);
        WindowOverlay::addOverlayView(window, tutorialView_);
    }
}

void IFPViewController::viewDidAppear()
{
    if (closed_)
        return;
    // The window opens at 1200 x 729 points; on a smaller screen it takes what the screen has, and all of
    // it, its title bar included, lies on the screen (the window manager's frame is known once it is on screen).
    if (QWidget* window = topLevel_)
        fitOnScreen(window, window->geometry(), window->screen());
    MainQueue::asyncAfter(kReadyDelay, [] { HomeManger::shared().needWaitReady = false; });
}

void IFPViewController::installToolbar(QMainWindow* window)
{
    toolbar_ = new QToolBar(window);
    toolbar_->setObjectName(QStringLiteral("IFPToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->toggleViewAction()->setEnabled(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* flexible = new QWidget(toolbar_);
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(flexible);
    colorBarAction_ = toolbar_->addWidget(colorCollectionView_);
    colorBarAction_->setVisible(false);
    auto* space = new QWidget(toolbar_);
    space->setFixedWidth(kToolbarSpace);
    toolbar_->addWidget(space);
    toolbar_->addWidget(touchModeButton_);
    toolbar_->addWidget(annotationModeButton_);
    toolbar_->addWidget(screenshotButton_);
    window->addToolBar(Qt::TopToolBarArea, toolbar_);
    // Tab goes through the tool bar left to right, then to the board's picture.
    setTabOrder(touchModeButton_, annotationModeButton_);
    setTabOrder(annotationModeButton_, screenshotButton_);
}

double IFPViewController::playerAspect() const
{
    const QSizeF reference = isWindowsHost() ? windowsCurrentFrameSize.value_or(boardSize())
                                             : QSizeF(kDefaultBoardWidth, kDefaultBoardHeight);
    return reference.height() / reference.width();
}

void IFPViewController::layoutPlayer()
{
    const QRect box = rect().adjusted(kPlayerSide, kPlayerTop, -kPlayerSide, -kPlayerBottom);
    if (box.width() <= 0 || box.height() <= 0) {
        IFPView_->setGeometry(QRect());
        paintView_->setGeometry(QRect());
        return;
    }
    const double aspect = playerAspect();
    double width = box.width();
    double height = width * aspect;
    if (height > box.height()) {
        height = box.height();
        width = height / aspect;
    }
    const QRect player(box.left() + static_cast<int>(std::lround((box.width() - width) / 2)),
                       box.top() + static_cast<int>(std::lround((box.height() - height) / 2)),
                       static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    IFPView_->setGeometry(player);
    const int paintWidth = static_cast<int>(std::lround(player.width() * paintWidthFactor_));
    paintView_->setGeometry(player.left() + (player.width() - paintWidth) / 2, player.top(), paintWidth, player.height());
    paintView_->raise();
}

void IFPViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    layoutPlayer();
    // The local strokes were drawn for the old size.
    MainQueue::async(this, [this] { paintView_->clearAll(); });
}

void IFPViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colorWithHex(u"383c60"));
}

bool IFPViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == topLevel_ && event->type() == QEvent::Close)
        windowWillClose();
    return ViewController::eventFilter(watched, event);
}

// Starting the stream.

void IFPViewController::startTcp()
{
    SocketManager& socket = SocketManager::shared();
    if (socket.isStartCallTcp)
        return;
    socket.isStartCallTcp = true;
    if (LCPlayer* player = lcPlayer())
        player->connectMirrorSocket();
    socket.send({{"type", "startCallTcp"}, {"direction", "down"}, {"codecName", "H264"}});
}

void IFPViewController::endWaitAndStartTcp()
{
    SocketManager& socket = SocketManager::shared();
    if (socket.isStartCallTcp)
        return;
    HomeManger& home = HomeManger::shared();
    home.timeoutTimer.reset();
    LC_LOG_DEBUG("[Category] IFP get close needWaitClose = false");
    home.needWaitClose = false;
    startTcp();
}

void IFPViewController::startWebRTC()
{
    SocketManager::shared().sendStartCall(QStringLiteral("down"), std::nullopt);
}

void IFPViewController::handle(const QVariantMap& message)
{
    if (closed_ || message.isEmpty())
        return;
    // The board's signalling of the down stream goes to the WebRTC player.
    if (RTCPlayer* player = rtcPlayer())
        player->handle(message);
    const QVariant type = message.value(QStringLiteral("type"));
    const QVariant cmd = message.value(QStringLiteral("cmd"));
    if (type.typeId() != QMetaType::QString || cmd.typeId() != QMetaType::QString || type.toString() != QLatin1String("webrtc")
        || cmd.toString() != QLatin1String("close"))
        return;
    if (isWebRTCSynchronization)
        startWebRTC();
    else
        endWaitAndStartTcp();
}

void IFPViewController::webRTCColoseTimeout()
{
    if (closed_)
        return;
    if (isWebRTCSynchronization)
        startWebRTC();
    else
        endWaitAndStartTcp();
}

void IFPViewController::onWindowsResolutionChanged(const QVariantMap& userInfo)
{
    const QVariant width = userInfo.value(QStringLiteral("width"));
    const QVariant height = userInfo.value(QStringLiteral("height"));
    auto isNumber = [](const QVariant& value) {
        return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
               || value.typeId() == QMetaType::LongLong;
    };
    if (!isNumber(width) || !isNumber(height) || width.toDouble() <= 0 || height.toDouble() <= 0)
        return;
    windowsCurrentFrameSize = QSizeF(width.toDouble(), height.toDouble());
    MainQueue::async(this, [this] { layoutPlayer(); });
}

// Screenshot and tutorial.

void IFPViewController::screenshotClick()
{
    HomeManger& home = HomeManger::shared();
    if (!home.isSyncTutorial()) {
        MainQueue::async(this, [this] { dismissTutorial(); });
        return;
    }
    if (!home.beginScreenshot())
        return;
    setImageButtonPicture(screenshotButton_, QStringLiteral("toolbar_photo_save_press"));
    SocketManager::shared().send({{"type", "screenshot"}, {"callbackId", static_cast<qint64>(screenshotCallbackId)}});
}

void IFPViewController::screenshotSaved()
{
    setImageButtonPicture(screenshotButton_, QStringLiteral("toolbar_photo_save_normal"));
}

void IFPViewController::tutorialViewDidDismiss()
{
    MainQueue::async(this, [this] { dismissTutorial(); });
}

void IFPViewController::dismissTutorial()
{
    if (tutorialView_)
        tutorialView_->dismiss();
    else
        TutorialOverlay::markSeen(SyncTutorialView::seen());
    touchModeButton_->setFocus();
}

// Closing.

void IFPViewController::closeView()
{
    if (closed_)
        return;
    observations_.clear();
    if (QWidget* top = topLevel_)
        MainQueue::async(top, [top] { top->close(); });
    teardown();
}

void IFPViewController::windowWillClose()
{
    if (closed_)
        return;
    teardown();
}

void IFPViewController::stopIFPMirror()
{
    if (LCPlayer* player = lcPlayer())
        player->stopIFPMirror();
    else if (RTCPlayer* player = rtcPlayer())
        player->stopIFPMirror();
}

void IFPViewController::teardown()
{
    closed_ = true;
    observations_.clear();
    MainQueue::async([] {
        if (environment().showMainWindow)
            environment().showMainWindow();
    });
    // A press still held on the board is let go before the stream ends.
    liftOpenTouch();
    stopIFPMirror();
    clearTimer_.stop();
    HomeManger::shared().activeFeature = FeatureCategory::none;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateFeatureButton));
    KeyboardManger::shared().stop();
    LC_LOG_INFO("[IFPViewController] board view closed");
}

} // namespace lc
