// The discovery page itself: what it reaches outside itself, what it does each time it appears and
// leaves, the board list's table and filter, the tutorial and the way to the network test. The pairing
// code lives in DiscoveryPairingCode.cpp, the connection attempt in DiscoveryConnecting.cpp.

#include "app/discovery/DiscoveryViewController.h"

#include "app/channel/SocketManager.h"
#include "app/core/AppUtility.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/core/StringHelpers.h"
#include "app/discovery/AudioDriverInstaller.h"
#include "app/discovery/DiscoveryTableCell.h"
#include "app/discovery/DiscoveryTutorialView.h"
#include "app/discovery/LocalNetworkPermissionCheck.h"
#include "app/discovery/LogUpload.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "app/ui/WindowContent.h"
#include "app/ui/WindowOverlay.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDesktopServices>
#include <QHideEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QSysInfo>
#include <QTableWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

DiscoveryViewController::Environment& DiscoveryViewController::environment()
{
    static Environment environment{
        .socket = nullptr,
        .controlPort = SocketManager::kControlPort,
        .beacon = {},
        .makeHomePage = {},
        .makeNetworkTestPage = {},
        .openURL = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); },
        .releaseSleepAssertion = [] { HomeManger::shared().allowSleep(); },
        .installAudioDrivers = [] { AudioDriverInstaller::installInBackground(); },
        .checkLocalNetworkPermission = [] { LocalNetworkPermissionCheck::checkLocalNetworkPermission(); },
        .showDownloadSheet = {},
    };
    return environment;
}

DiscoveryViewController::DiscoveryViewController(QWidget* parent)
    : ViewController(parent), list_(environment().beacon)
{
    setObjectName(QStringLiteral("DiscoveryViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls. The page is made inside the
    // scroller, so that its many style sheets are applied once, at the first show.
    layout->addWidget(makePageScroller([this](QWidget* inside) { return discoveryView_ = new DiscoveryView(inside); },
                                       kWindowSize.height(), this));
    discoveryView_->setDelegate(this);

    TextField* pairingCode = discoveryView_->pairingCodeText();
    pairingCode->setFocusDelegate(this);
    pairingCode->installEventFilter(this);
    connect(pairingCode, &QLineEdit::textEdited, this, [this] { pairingCodeDidChange(); });
    connect(discoveryView_->filterText(), &QLineEdit::textEdited, this, [this] { filterTextDidChange(); });
    connect(discoveryView_, &DiscoveryView::rowClicked, this, [this](int tag, int row) { shouldSelectRow(tag, row); });
    // Return on the focused board list picks its current row, as a click does.
    discoveryView_->deviceListTableView()->installEventFilter(this);

    // The list's view hooks; the list runs them on a later turn of the main queue.
    list_.reloadDeviceList = [this] { reloadDeviceList(); };
    list_.hideProgressIndicator = [this] { discoveryView_->setProgressIndicatorHidden(true); };
    list_.toggleFilterPanel = [this](bool open) { toggleFilterPanel(open); };
    list_.showDiscoveryProblem = [this](const QString& problem) { discoveryView_->setDiscoveryProblem(problem); };

    MainQueue::async(this, [this] { logSystemInfo(); });
}

DiscoveryViewController::~DiscoveryViewController()
{
    viewDidDisappear();
}

SocketManager& DiscoveryViewController::socket() const
{
    return environment().socket ? *environment().socket : SocketManager::shared();
}

void DiscoveryViewController::post(const char* name)
{
    NotificationCenter::defaultCenter().post(latin1(name));
}

void DiscoveryViewController::logSystemInfo()
{
    LC_LOG_INFO("[DiscoveryViewController] OS Version = {}", QSysInfo::prettyProductName());
    LC_LOG_INFO("[DiscoveryViewController] App Version = {}", QString::fromLatin1(LC_APP_VERSION));
    LC_LOG_INFO("[DiscoveryViewController] Mac Model = {}", hardwareModel());
    LC_LOG_INFO("[DiscoveryViewController] CPU Type = {}", cpuBrandString());
}

DiscoveryTutorialView* DiscoveryViewController::tutorialView()
{
    if (!tutorialView_) {
        tutorialView_ = new DiscoveryTutorialView;
        tutorialView_->setDelegate(this);
        tutorialView_->setPage(discoveryView_);
        // Owned by this page even while it lies over the window.
        connect(this, &QObject::destroyed, tutorialView_, &QObject::deleteLater);
    }
    return tutorialView_;
}

void DiscoveryViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    viewDidAppear();
}

void DiscoveryViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    // Minimising the window is not leaving the page.
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    viewDidDisappear();
}

void DiscoveryViewController::dressWindow()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow || mainWindow == static_cast<QWidget*>(this))
        return;
    // The window manager draws the title bar; the window's menu bar stays.
    mainWindow->setWindowTitle(latin1(kWindowTitle));
    for (QToolBar* toolBar : mainWindow->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        mainWindow->removeToolBar(toolBar);
    setWindowContentSize(this, kWindowSize);
    if (!TutorialOverlay::isSeen(DiscoveryTutorialView::seen()))
        WindowOverlay::addOverlayView(mainWindow, tutorialView());
    QPalette colors = mainWindow->palette();
    colors.setColor(QPalette::Window, Palette::windowBackground());
    mainWindow->setPalette(colors);
}

void DiscoveryViewController::viewDidAppear()
{
    dressWindow();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, latin1(kSocketConnected), [this](const Notification&) { socketConnected(); },
                       Delivery::MainQueue);
    center.addObserver(this, latin1(kRefreshList), [this](const Notification&) { refreshDiscovery(); },
                       Delivery::MainQueue);
    center.addObserver(this, latin1(kUploadLogFile), [](const Notification&) { LogUpload::uploadLogFile(); },
                       Delivery::MainQueue);
    center.addObserver(this, latin1(kOpenNetworkTestView), [this](const Notification&) { openNetworkTestView(); },
                       Delivery::MainQueue);
    post(kUpdateMenu);

    HomeManger& home = HomeManger::shared();
    if (home.isBlockingSleep) {
        if (environment().releaseSleepAssertion)
            environment().releaseSleepAssertion();
        home.isBlockingSleep.reset();
    }
    // A half-open connection left by an earlier attempt or session goes.
    socket().disconnect();
    restartDiscovery();

    const QStringList history = home.connectHistoryArray();
    if (!history.isEmpty()) {
        discoveryView_->pairingCodeText()->setText(history.first());
        discoveryView_->setConnectButtonReady(isValidPairCode(history.first()));
    } else {
        discoveryView_->setConnectButtonReady(false);
    }
    list_.startBroadcast();
    // After the page is on screen: the check loads the sound server's library, which the first window can do
    // without.
    MainQueue::async(this, [] {
        if (environment().installAudioDrivers)
            environment().installAudioDrivers();
    });
    // The page takes the keyboard itself, so the recent codes open only when the user picks the field.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    if (socket().isAutoReconnect())
        startAutoReconnect();
    if (environment().checkLocalNetworkPermission)
        environment().checkLocalNetworkPermission();
}

void DiscoveryViewController::viewDidDisappear()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    list_.stopBroadcast();
}

void DiscoveryViewController::restartDiscovery()
{
    list_.restartDiscovery();
    reloadDeviceList();
}

// Filter

void DiscoveryViewController::openFilter()
{
    list_.openFilter();
}

void DiscoveryViewController::closeFilter()
{
    list_.closeFilter();
}

void DiscoveryViewController::toggleFilterPanel(bool open)
{
    TextField* filter = discoveryView_->filterText();
    filter->clear();
    discoveryView_->setFilterViewHidden(!open);
    if (open)
        filter->setFocus(Qt::OtherFocusReason);
    else
        filter->clearFocus();
}

void DiscoveryViewController::filterTextDidChange()
{
    list_.setFilterText(discoveryView_->filterText()->text());
    MainQueue::async(this, [this] {
        list_.filterDevices();
        discoveryView_->setProgressIndicatorHidden(true);
    });
}

// Tables

void DiscoveryViewController::reloadDeviceList()
{
    QTableWidget* table = discoveryView_->deviceListTableView();
    const int rows = list_.numberOfRows();
    table->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        auto* cell = new DiscoveryTableCell;
        if (const std::optional<Service> service = list_.serviceAt(row); service && service->name) {
            cell->deviceName()->setText(*service->name);
            cell->favoriteImage()->setVisible(list_.showsFavorite(row));
        }
        table->setCellWidget(row, 0, cell);
        table->setRowHeight(row, DiscoveryView::kBoardRowHeight);
    }
    discoveryView_->setDeviceListTableViewH(rows * DiscoveryView::kBoardRowHeight);
}

bool DiscoveryViewController::shouldSelectRow(int tag, int row)
{
    if (tag == DiscoveryView::kBoardTableTag) {
        const std::optional<Service> service = list_.serviceAt(row);
        if (!service)
            return false;
        startAttempt();
        isPairingCode_ = false;
        connectToBoard(service->ip.value_or(QString()), service->name.value_or(QString()));
        return true;
    }
    const QStringList history = HomeManger::shared().connectHistoryArray();
    if (row < 0 || row >= history.size())
        return false;
    discoveryView_->pairingCodeText()->setText(history.at(row));
    updateConnectButton();
    // The pick ends the drop-down, as leaving the field would.
    hideConnectHistory();
    return true;
}

void DiscoveryViewController::refreshDiscovery()
{
    discoveryView_->setProgressIndicatorHidden(false);
    // An attempt survives a change that leaves the way to its board alone, and fails visibly otherwise.
    socket().networkPathChanged();
    restartDiscovery();
    if (environment().checkLocalNetworkPermission)
        environment().checkLocalNetworkPermission();
}

// Tutorial and network test

void DiscoveryViewController::tutorialViewDidDismiss()
{
    tutorialView()->dismiss();
}

void DiscoveryViewController::openNetworkTestView()
{
    if (!environment().makeNetworkTestPage) {
        LC_LOG_WARN("[DiscoveryViewController] the network test page is not wired");
        return;
    }
    switchWindowContent(environment().makeNetworkTestPage());
}

} // namespace lc
