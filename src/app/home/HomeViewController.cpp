// The home page itself: what it reaches outside itself, what it does each time it appears and leaves,
// the board's state as the category buttons show it, and the tutorial. The toolbar lives in
// HomeToolbar.cpp, the category clicks in HomeCategories.cpp, the session's events in HomeSession.cpp.

#include "app/home/HomeViewController.h"

#include "app/capture/CameraList.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/NsdManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/PairCode.h"
#include "app/core/SettingsKeys.h"
#include "app/home/FeatureWindows.h"
#include "app/home/HomeButton.h"
#include "app/home/HomeTutorialView.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/DropDown.h"
#include "app/ui/PageParts.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/WindowContent.h"
#include "app/ui/WindowOverlay.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHideEvent>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

// Where a plain window of the application shows alerts of the whole application when the shell wired
// no presenter: on the main window's current content.
void presentOnMainWindow(const QString& title, const AttributedText& description, AlertType type, RequestType request)
{
    QMainWindow* window = mainWindow();
    auto* content = window ? qobject_cast<ViewController*>(window->centralWidget()) : nullptr;
    if (!content) {
        LC_LOG_WARN("[HomeViewController] no window content to show an alert on");
        return;
    }
    content->presentAsSheet(AlertSheet::make(title, description, type, request));
}

// A camera other than this program's own virtual one: casting the board's camera back makes no sense.
bool anyVideoDevice()
{
    return !CameraListing::of(CameraDevices::list(), QString()).names.isEmpty();
}

} // namespace

HomeViewController::Environment& HomeViewController::environment()
{
    static Environment environment{
        .socket = nullptr,
        .controlPort = SocketManager::kControlPort,
        .beacon = {},
        .makeDiscoveryPage = {},
        .featureWindows = nullptr,
        .passwordSheetOutcome = {},
        .hasCamera = [] { return anyVideoDevice(); },
        .screenCaptureAllowed = [] { return true; },
        .requestScreenCaptureAccess = {},
        .requestMediaAccess = {},
        .openURL = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); },
        .cancelAllDownloads = {},
        .isBYOMCameraRunning = [] { return false; },
        .isBYOMAudioRunning = [] { return false; },
        .startBYOMCamera = [] { LC_LOG_WARN("[HomeViewController] the board camera is not wired"); },
        .startBYOMAudio = [] { LC_LOG_WARN("[HomeViewController] the board microphone is not wired"); },
        .stopBYOM = {},
        .showAppAlert = presentOnMainWindow,
        .showDoNotDisturbAlert = {},
        .checkOTA = [](bool startedByUser) { HomeManger::shared().checkOTA(startedByUser); },
        .screenSource = {},
    };
    return environment;
}

HomeViewController::HomeViewController(QWidget* parent)
    : ViewController(parent), homeView_(new HomeView(this)), homePopupButton_(new DropDown(QStringLiteral("chevron_down_normal"), kHomePopupArrowSize, this)),
      deviceList_(environment().beacon)
{
    setObjectName(QStringLiteral("HomeViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls under the toolbar.
    layout->addWidget(makePageScroller(homeView_, HomeView::kHeight, this));
    homeView_->setDelegate(this);
    homePopupButton_->setObjectName(latin1(kDeviceList));
    homePopupButton_->setFixedSize(kHomePopupButtonSize);
    homePopupButton_->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(homePopupButton_, &QComboBox::activated, this, [this](int index) { homePopupButtonWasSelected(index); });
    // The switcher offers the boards of the list the discovery page shows too.
    deviceList_.reloadDeviceList = [this] { updateHomePopupButton(); };
}

HomeViewController::~HomeViewController()
{
    viewDidDisappear();
}

SocketManager& HomeViewController::socket() const
{
    return environment().socket ? *environment().socket : SocketManager::shared();
}

void HomeViewController::post(const char* name)
{
    NotificationCenter::defaultCenter().post(latin1(name));
}

QString HomeViewController::currentBoardTitle()
{
    const HomeManger& home = HomeManger::shared();
    return home.hostName + QStringLiteral(" (") + pairCodeFromIP(home.hostIP) + QStringLiteral(")");
}

HomeTutorialView* HomeViewController::tutorialView()
{
    if (!tutorialView_) {
        tutorialView_ = new HomeTutorialView;
        tutorialView_->setDelegate(this);
        // The keyboard goes on from the page's first category, where the tutorial leaves the user.
        tutorialView_->setFocusAfterDismiss(homeView_->screenButton());
        // Owned by this page even while it lies over the window.
        QObject::connect(this, &QObject::destroyed, tutorialView_, &QObject::deleteLater);
    }
    return tutorialView_;
}

void HomeViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    viewDidAppear();
}

void HomeViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    // Minimising the window is not leaving the page.
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    viewDidDisappear();
}

void HomeViewController::dressWindow()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow || mainWindow == static_cast<QWidget*>(this))
        return;
    mainWindow->setWindowTitle(latin1(kWindowTitle));
    for (QToolBar* bar : mainWindow->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar != toolbar_)
            mainWindow->removeToolBar(bar);
    removeToolbar();
    buildToolbar();
    mainWindow->addToolBar(Qt::TopToolBarArea, toolbar_);
    toolbar_->show();
    // Tab goes through the toolbar left to right, then down the page.
    QWidget::setTabOrder(favoriteButton_, byomButton_);
    QWidget::setTabOrder(byomButton_, homePopupButton_);
    QWidget::setTabOrder(homePopupButton_, shareMediaButton_);
    QWidget::setTabOrder(shareMediaButton_, mainControlButton_);
    QWidget::setTabOrder(mainControlButton_, homeView_->screenButton());
    setWindowContentSize(this, kMainWindowContentSize);
    if (!TutorialOverlay::isSeen(tutorialView()->seenFlag())) {
        tutorialView()->setItems(favoriteButton_, byomButton_, shareMediaButton_, mainControlButton_);
        WindowOverlay::addOverlayView(mainWindow, tutorialView());
    }
    QPalette colors = mainWindow->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383c60"));
    mainWindow->setPalette(colors);
}

void HomeViewController::observe()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    observingSwitch_ = false;
    auto on = [this, &center](const char* name, std::function<void(const Notification&)> handler) {
        center.addObserver(this, latin1(name), std::move(handler), Delivery::MainQueue);
    };
    on(kSocketDisconnected, [this](const Notification&) { socketConnectFailed(); });
    on(kHeartbeatDisconnected, [this](const Notification&) { heartbeatDisconnected(); });
    on(kCallMainControlView, [this](const Notification&) { MainQueue::async(this, [this] { didMainControlClick(); }); });
    on(kStopScreenMirror, [this](const Notification&) { MainQueue::async(this, [this] { resetScreenButton(); }); });
    on(kUpdateFeatureButton, [this](const Notification&) { MainQueue::async(this, [this] { updateCategoryButtons(); }); });
    on(incoming::kHostControllerApprove, [this](const Notification&) { updateMainController(); });
    on(incoming::kHostControllerAbandon, [this](const Notification&) { updateMainController(); });
    on(incoming::kHostUpdateControllerName,
       [this](const Notification&) { MainQueue::async(this, [this] { updateHomePopupButton(); }); });
    on(incoming::kUpdateDoNotDisturb, [this](const Notification&) { updateDoNotDisturb(); });
    on(incoming::kUpdateSynchronize, [this](const Notification&) { MainQueue::async(this, [this] { checkSynchronize(); }); });
    on(kEnableCategoryButton, [this](const Notification&) { MainQueue::async(this, [this] { setCategoryButtonsEnabled(true); }); });
    on(kDisableCategoryButton, [this](const Notification&) { MainQueue::async(this, [this] { setCategoryButtonsEnabled(false); }); });
    // Only the board's messages this page reads.
    center.addObserver(this, latin1(incoming::kReceiveSocketMessage), [this](const Notification& notification) { handle(notification); },
                       Delivery::MainQueue, {latin1(incoming::kWebrtc), latin1(incoming::kByom)});
    on(incoming::kUpdateBYOM, [this](const Notification&) { updateBYOMButton(); });
}

void HomeViewController::viewDidAppear()
{
    dressWindow();
    observe();
    post(notifications::kUpdateMenu);
    updateDoNotDisturb();
    MainQueue::async(this, [this] { updateCategoryButtons(); });
    MainQueue::async(this, [this] { updateMainControlButton(); });
    MainQueue::async(this, [this] { updateFavoriteButton(); });
    updateBYOMButton();
    updateShareMediaButton();
    MainQueue::async(this, [this] { checkSynchronize(); });
    deviceList_.restartDiscovery();
    deviceList_.startBroadcast();
    if (socket().isAutoReconnect())
        restoreLostSession();
    if (environment().requestMediaAccess)
        environment().requestMediaAccess();
    LC_LOG_INFO("[HomeViewController] home page shown for {}", currentBoardTitle());
}

void HomeViewController::restoreLostSession()
{
    HomeManger& home = HomeManger::shared();
    if (isHostSupportByom) {
        if (home.lastBYOMCameraEnable || home.lastBYOMMicEnable) {
            socket().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("byom")},
                                      {QStringLiteral("action"), QStringLiteral("start")}});
            updateBYOMButton();
        }
    } else {
        home.lastBYOMCameraEnable = false;
        home.lastBYOMMicEnable = false;
    }
    didCategoryClick(home.lastFeature);
    if (home.hasDownloadFailedDuringDisconnect) {
        LC_LOG_INFO("[HomeViewController] Showing download failure alert after autoconnect");
        MainQueue::async(this, [] {
            environment().showAppAlert(QString(), AttributedText{Localization::localized(QStringLiteral("ShareMediaDownloadFailed")), Palette::textPrimary(), {}},
                                       AlertType::alert, RequestType::downloadMediaFailed);
        });
        home.hasDownloadFailedDuringDisconnect = false;
    }
    socket().advance(ConnectionEvent::autoReconnectEnded);
}

void HomeViewController::viewDidDisappear()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    observingSwitch_ = false;
    deviceList_.stopBroadcast();
    // The next content of the window has its own toolbar, or none.
    removeToolbar();
}

// State handlers

void HomeViewController::updateDoNotDisturb()
{
    if (HomeManger::shared().isDoNotDisturbEnable)
        post(notifications::kCloseAlertview);
    MainQueue::async(this, [this] {
        applyDoNotDisturb();
        for (HomeButton* button : homeView_->categoryButtons())
            button->setChecked(false);
        homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirrorButtonTitleKey)));
        updateBYOMButton();
        const FeatureCategory active = HomeManger::shared().activeFeature;
        if (HomeButton* button = homeView_->button(active)) {
            if (active == FeatureCategory::screen)
                homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirroringButtonTitleKey)));
            button->setChecked(true);
            button->setEnabled(true);
            button->update();
        }
    });
}

void HomeViewController::applyDoNotDisturb()
{
    const HomeManger& home = HomeManger::shared();
    const bool allowed = !home.isDoNotDisturbEnable || home.isHost;
    homeView_->doNotDisturbView()->setVisible(!allowed);
    for (FeatureCategory category : {FeatureCategory::camera, FeatureCategory::image, FeatureCategory::screen,
                                     FeatureCategory::video})
        homeView_->button(category)->setEnabled(allowed);
    // The board's screen can be viewed under do-not-disturb.
    homeView_->ifpButton()->setEnabled(true);
}

void HomeViewController::updateCategoryButtons()
{
    HomeManger& home = HomeManger::shared();
    for (HomeButton* button : homeView_->categoryButtons())
        button->setChecked(false);
    homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirrorButtonTitleKey)));
    if (HomeButton* button = homeView_->button(home.activeFeature)) {
        home.preventSleep(latin1(kSleepReason));
        if (home.activeFeature == FeatureCategory::screen)
            homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirroringButtonTitleKey)));
        button->setChecked(true);
        button->update();
        return;
    }
    home.allowSleep();
}

void HomeViewController::setCategoryButtonsEnabled(bool enabled)
{
    for (HomeButton* button : homeView_->categoryButtons())
        button->setEnabled(enabled);
    showCloseWait(!enabled && HomeManger::shared().needWaitClose);
}

void HomeViewController::showCloseWait(bool waiting)
{
    // The categories stay grey until the board confirms the end of the last cast, or for ten seconds: the
    // button of the last category clicked says that it is working meanwhile. A button already busy with
    // a wait of its own keeps it.
    HomeButton* button = waiting ? homeView_->button(HomeManger::shared().lastFeature) : nullptr;
    if (closeWaitButton_ == button)
        return;
    setBusy(closeWaitButton_, false);
    closeWaitButton_ = nullptr;
    if (button && !isBusy(button)) {
        setBusy(button, true, BusyPlace::corner);
        closeWaitButton_ = button;
        LC_LOG_INFO("[HomeViewController] the categories wait for the board to close the last cast");
    }
}

void HomeViewController::checkSynchronize()
{
    HomeManger& home = HomeManger::shared();
    const char* reason = nullptr;
    if (home.activeFeature == FeatureCategory::IFP) {
        if (!home.isSynchronizePermissionEnable)
            reason = "SynchronizePermissionCloseDescription";
        else if (!home.isSynchronizeStatusEnable && !home.isHost)
            reason = "SynchronizeCloseDescription";
    }
    if (reason) {
        post(notifications::kCloseAlertview);
        post(notifications::kCloseCastView);
        home.activeFeature = FeatureCategory::none;
        MainQueue::async(this, [this] { updateCategoryButtons(); });
        showHomeAlert(Localization::localized(latin1(reason)));
    }
    MainQueue::async(this, [this] { updateCategoryButtons(); });
}

void HomeViewController::resetScreenButton()
{
    homeView_->screenButton()->setTitleText(Localization::localized(latin1(HomeView::kMirrorButtonTitleKey)));
    homeView_->screenButton()->setChecked(false);
}

void HomeViewController::tutorialViewDidDismiss()
{
    tutorialView()->dismiss();
}

AlertSheet* HomeViewController::showHomeAlert(const QString& description, AlertType type, RequestType request,
                                              const QString& title)
{
    AlertSheet* sheet = AlertSheet::make(title, description, type, request);
    presentAsSheet(sheet);
    return sheet;
}

void HomeViewController::featureNotAvailable()
{
    showHomeAlert(Localization::localized(latin1(kNotAvailableKey)));
}

} // namespace lc
