#include "app/discovery/DiscoveryViewController.h"

#include "app/channel/NsdManager.h"
#include "app/channel/SocketManager.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/AppSheetPresenter.h"
#include "app/core/AppUtility.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "app/core/SettingsKeys.h"
#include "app/core/StringHelpers.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/WindowContent.h"
#include "app/ui/WindowOverlay.h"
#include "app/discovery/AudioDriverInstaller.h"
#include "app/discovery/ConnectHistoryTableCell.h"
#include "app/discovery/DiscoveryTableCell.h"
#include "app/discovery/DiscoveryTutorialView.h"
#include "app/discovery/LocalNetworkPermissionCheck.h"
#include "app/discovery/LogUpload.h"
#include "app/discovery/PasswordSheet.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSysInfo>
#include <QTableWidget>
#include <QToolTip>
#include <QTextEdit>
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
    : ViewController(parent), discoveryView_(new DiscoveryView(this)), list_(environment().beacon)
{
    setObjectName(QStringLiteral("DiscoveryViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls.
    layout->addWidget(makePageScroller(discoveryView_, kWindowSize.height(), this));
    discoveryView_->setDelegate(this);

    TextField* pairingCode = discoveryView_->pairingCodeText();
    pairingCode->setFocusDelegate(this);
    pairingCode->installEventFilter(this);
    connect(pairingCode, &QLineEdit::textEdited, this, [this] { pairingCodeDidChange(); });
    connect(discoveryView_->filterText(), &QLineEdit::textEdited, this, [this] { filterTextDidChange(); });
    for (QTableWidget* table : {discoveryView_->deviceListTableView(), discoveryView_->connectHistoryTableView()})
        connect(table, &QTableWidget::cellClicked, this,
                [this, table](int row, int) { shouldSelectRow(table->property("tag").toInt(), row); });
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
    if (!HomeManger::shared().isDiscoveryTutorial())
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

// Pairing code and drop-down

bool DiscoveryViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == discoveryView_->pairingCodeText() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return confirms the code; the key never reaches the field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            connectWithPairingCode();
            return true;
        }
    }
    QTableWidget* list = discoveryView_->deviceListTableView();
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list->currentRow() >= 0) {
            shouldSelectRow(list->property("tag").toInt(), list->currentRow());
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void DiscoveryViewController::pairingCodeDidChange()
{
    TextField* field = discoveryView_->pairingCodeText();
    QString text = field->text().toUpper();
    if (text.size() > kPairCodeLength)
        text.truncate(kPairCodeLength);
    if (text != field->text())
        field->setText(text);
    MainQueue::async(this, [this] { updateConnectButton(); });
}

void DiscoveryViewController::updateConnectButton()
{
    const QString text = discoveryView_->pairingCodeText()->text();
    discoveryView_->setConnectButtonReady(text.size() == kPairCodeLength && isValidPairCode(text));
}

void DiscoveryViewController::textFieldDidGainFocus(TextField* field)
{
    if (field != discoveryView_->pairingCodeText())
        return;
    MainQueue::async(this, [this] { showConnectHistory(); });
}

void DiscoveryViewController::textFieldDidLoseFocus(TextField* field)
{
    if (field != discoveryView_->pairingCodeText())
        return;
    MainQueue::async(this, [this] { pairingCodeDidEndEditing(); });
}

void DiscoveryViewController::pairingCodeDidEndEditing()
{
    hideConnectHistory();
    updateConnectButton();
}

void DiscoveryViewController::showConnectHistory()
{
    const qsizetype count = HomeManger::shared().connectHistoryArray().size();
    if (count == 0)
        return;
    reloadConnectHistory();
    discoveryView_->setConnectHistoryTableViewH(static_cast<int>(count) * DiscoveryView::kHistoryRowHeight);
    discoveryView_->connectHistoryTableView()->show();
    discoveryView_->connectHistoryTableView()->raise();
}

void DiscoveryViewController::hideConnectHistory()
{
    discoveryView_->connectHistoryTableView()->hide();
}

void DiscoveryViewController::mousePressEvent(QMouseEvent* event)
{
    const QPoint inView = discoveryView_->mapFrom(this, event->position().toPoint());
    if (!discoveryView_->pairingCodeText()->geometry().contains(inView))
        MainQueue::async(this, [this] { hideConnectHistory(); });
    ViewController::mousePressEvent(event);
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

void DiscoveryViewController::reloadConnectHistory()
{
    QTableWidget* table = discoveryView_->connectHistoryTableView();
    const QStringList history = HomeManger::shared().connectHistoryArray();
    table->setRowCount(static_cast<int>(history.size()));
    for (int row = 0; row < history.size(); ++row) {
        auto* cell = new ConnectHistoryTableCell;
        cell->deviceName()->setText(history.at(row));
        table->setCellWidget(row, 0, cell);
        table->setRowHeight(row, DiscoveryView::kHistoryRowHeight);
    }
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

// Connecting

void DiscoveryViewController::startAttempt()
{
    socket().advance(ConnectionEvent::attemptWanted);
    showAlert(QString(), Localization::localized(latin1(kConnectingKey)), AlertType::alert, RequestType::connecting);
    observeAttempt(false);
}

void DiscoveryViewController::observeAttempt(bool autoReconnect)
{
    // A repeated attempt on the same page registers its observers once.
    removeAttemptObservers();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, latin1(kSocketConnectFailed),
                       [this, autoReconnect](const Notification&) {
                           if (autoReconnect)
                               autoReconnectSocketConnectFailed();
                           else
                               socketConnectFailed();
                       },
                       Delivery::MainQueue);
    center.addObserver(this, latin1(kHeartbeatFailed), [this](const Notification&) { socketConnectFailed(); },
                       Delivery::MainQueue);
    center.addObserver(this, latin1(kSocketConnectForbid),
                       [this](const Notification& notification) { socketConnectForbid(notification); },
                       Delivery::MainQueue);
}

void DiscoveryViewController::removeAttemptObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, latin1(kSocketConnectForbid));
    center.removeObserver(this, latin1(kSocketConnectFailed));
    center.removeObserver(this, latin1(kHeartbeatFailed));
}

void DiscoveryViewController::connectToBoard(const QString& ip, const QString& name)
{
    // The page never waits for the connection.
    MainQueue::async([socket = &socket(), ip, name, port = environment().controlPort] {
        socket->connectTo(ip, port, name);
    });
}

void DiscoveryViewController::connectWithPairingCode()
{
    TextField* field = discoveryView_->pairingCodeText();
    const QString text = field->text();
    if (text.size() != kPairCodeLength || !isValidPairCode(text)) {
        // Nothing to connect to: say what the field wants, where the user looks.
        field->setFocus(Qt::OtherFocusReason);
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                           Localization::localized(QStringLiteral("PairinfCodeSubTitle")), field);
        return;
    }
    HomeManger& home = HomeManger::shared();
    home.hostIP = HomeManger::ipAddress(text);
    if (home.hostIP.isEmpty())
        return;
    MainQueue::async(this, [this] { connectToHostIP(); });
}

void DiscoveryViewController::connectToHostIP()
{
    startAttempt();
    isPairingCode_ = true;
    connectToBoard(HomeManger::shared().hostIP, QString());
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

void DiscoveryViewController::endChannel()
{
    socket().leaveBoard();
}

void DiscoveryViewController::socketConnected()
{
    retryTimer_.stop();
    post(kDismissAllAlertview);
    LC_LOG_INFO("[DiscoveryViewController] socket connect");
    MainQueue::async(this, [this] { showHomePage(); });
}

void DiscoveryViewController::showHomePage()
{
    HomeManger& home = HomeManger::shared();
    home.addConnectHistory(isPairingCode_ ? discoveryView_->pairingCodeText()->text()
                                          : HomeManger::pairCode(home.hostIP));
    socket().advance(ConnectionEvent::attemptSettled);
    if (home.isFavorite(home.hostUID))
        home.addFavorite();
    QWidget* next = environment().makeHomePage ? environment().makeHomePage() : nullptr;
    if (next)
        switchWindowContent(next);
}

void DiscoveryViewController::socketConnectFailed()
{
    removeAttemptObservers();
    LC_LOG_INFO("[DiscoveryViewController] socket connect failed");
    if (socket().isConnecting() && !socket().isPasswordSheetShown())
        giveUpAttempt();
}

void DiscoveryViewController::autoReconnectSocketConnectFailed()
{
    LC_LOG_INFO("[DiscoveryViewController] auto Reconnectsocket connect failed");
    if (!socket().isConnecting())
        return;
    if (socket().isAutoReconnect() && !socket().isPasswordSheetShown()) {
        MainQueue::asyncAfter(this, kAutoReconnectRetryDelay, [this] {
            if (socket().isAutoReconnect())
                reconnectToLastBoard();
        });
        return;
    }
    removeAttemptObservers();
    giveUpAttempt();
}

void DiscoveryViewController::giveUpAttempt()
{
    retryTimer_.stop();
    post(kDismissAllAlertview);
    socket().advance(ConnectionEvent::autoReconnectEnded);
    HomeManger& home = HomeManger::shared();
    home.clientDisplay = 0;
    home.hasDownloadFailedDuringDisconnect = false;
    MainQueue::async(this, [this] { showConnectFailedAlert(); });
}

void DiscoveryViewController::showConnectFailedAlert()
{
    socket().advance(ConnectionEvent::attemptSettled);
    showAlert(QString(), Localization::localized(latin1(kConnectingFailedKey)), AlertType::alert,
              RequestType::connectingFail);
}

void DiscoveryViewController::socketConnectForbid(const Notification& notification)
{
    removeAttemptObservers();
    post(kDismissAllAlertview);
    LC_LOG_INFO("[DiscoveryViewController] socket connect forbid");
    if (!socket().isConnecting() || notification.userInfo.isEmpty())
        return;
    QString text;
    const QVariant action = notification.userInfo.value(latin1(kForbidActionKey));
    const auto typeId = action.typeId();
    const bool isInteger = typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::UInt ||
                           typeId == QMetaType::ULongLong;
    if (isInteger) {
        const qint64 value = action.toLongLong();
        if (value >= 0 && value < static_cast<qint64>(std::size(kForbidKeys)))
            text = Localization::localized(latin1(kForbidKeys[value]));
    }
    MainQueue::async(this, [this, text] { showConnectForbidAlert(text); });
}

void DiscoveryViewController::showConnectForbidAlert(const QString& text)
{
    socket().advance(ConnectionEvent::attemptSettled);
    showAlert(QString(), text, AlertType::alert, RequestType::connectingForbid);
}

AlertSheet* DiscoveryViewController::showAlert(const QString& title, const QString& description, AlertType type,
                                               RequestType request)
{
    auto* sheet = new AlertSheet;
    sheet->alertTitleText()->setPlainText(title);
    sheet->setDescription(description);
    sheet->setAlertType(type);
    sheet->setRequestType(request);
    const int height = measureTextHeight(description, AlertSheet::kDescriptionWidth);
    sheet->setFixedSize(AlertSheet::kWidth, height + AlertSheet::kBaseHeight);
    presentAsSheet(sheet);
    return sheet;
}

void DiscoveryViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet))
        alertSheetDidClose(*alert);
    else if (const auto* password = qobject_cast<PasswordSheet*>(sheet))
        passwordSheetDidClose(*password);
}

void DiscoveryViewController::alertSheetDidClose(const AlertSheet& sheet)
{
    switch (sheet.requestType()) {
    case RequestType::connecting:
        if (sheet.confirmType() != ConfirmType::cancel)
            return;
        retryTimer_.stop();
        socket().advance(ConnectionEvent::autoReconnectEnded);
        HomeManger::shared().clientDisplay = 0;
        endChannel();
        return;
    case RequestType::connectingFail:
    case RequestType::connectingForbid:
        socket().disconnect();
        restartDiscovery();
        return;
    case RequestType::doNotDisturb:
        endChannel();
        return;
    case RequestType::clientNeedUpdate: {
        const QString url = HomeManger::shared().storage().stringValue(latin1(kDownloadPageURLKey)).value_or(QString());
        if (url.isEmpty()) {
            LC_LOG_WARN("[DiscoveryViewController] no download page is configured ({})", kDownloadPageURLKey);
            return;
        }
        if (environment().openURL && environment().openURL(url))
            LC_LOG_INFO("[DiscoveryViewController] default browser was successfully opened");
        return;
    }
    case RequestType::downloadOTAFailed:
        if (sheet.confirmType() == ConfirmType::cancel && environment().showDownloadSheet)
            MainQueue::async([] { environment().showDownloadSheet(); });
        return;
    case RequestType::connectRetry:
        if (sheet.confirmType() == ConfirmType::confirm) {
            MainQueue::async(this, [this] {
                startAttempt();
                isPairingCode_ = true;
                HomeManger& home = HomeManger::shared();
                home.hostIP = home.lastIP;
                connectToBoard(home.lastIP, QString());
            });
            return;
        }
        retryTimer_.stop();
        socket().advance(ConnectionEvent::autoReconnectEnded);
        HomeManger::shared().clientDisplay = 0;
        HomeManger::shared().hasDownloadFailedDuringDisconnect = false;
        return;
    default:
        return;
    }
}

void DiscoveryViewController::passwordSheetDidClose(const PasswordSheet& sheet)
{
    if (sheet.isSuccessed()) {
        post(kDismissAllAlertview);
        // The attempt stays open until the board's "hostInfo": a board that accepts the password and
        // then falls silent ends in the handshake time-out and the failure alert, not in a half-open
        // session with nothing on screen.
        observeAttempt(false);
        socket().sendClientInfo();
        return;
    }
    endChannel();
    HomeManger::shared().resetHostState();
    restartDiscovery();
}

// Reconnecting after a lost session

void DiscoveryViewController::startAutoReconnect()
{
    retryTimer_.start(kAutoReconnectWindow, false, [this] { autoRetryTimeout(); });
    MainQueue::async(this, [this] {
        socket().advance(ConnectionEvent::attemptWanted);
        showAlert(QString(), Localization::localized(latin1(kConnectingKey)), AlertType::alert,
                  RequestType::connecting);
    });
    observeAttempt(true);
    MainQueue::async(this, [this] {
        if (socket().isAutoReconnect())
            reconnectToLastBoard();
    });
}

void DiscoveryViewController::reconnectToLastBoard()
{
    if (!socket().isAutoReconnect())
        return;
    isPairingCode_ = true;
    HomeManger& home = HomeManger::shared();
    home.hostIP = home.lastIP;
    connectToBoard(home.lastIP, QString());
}

void DiscoveryViewController::autoRetryTimeout()
{
    // The reconnection already ended (a board of another protocol generation): its alert stays.
    if (!socket().isAutoReconnect())
        return;
    removeAttemptObservers();
    post(kDismissAllAlertview);
    MainQueue::async(this, [this] {
        socket().advance(ConnectionEvent::attemptSettled);
        showAlert(Localization::localized(latin1(kLostConnectionTitleKey)),
                  Localization::localized(latin1(kLostConnectionKey)), AlertType::confirm, RequestType::connectRetry);
    });
}

// Tutorial and network test

void DiscoveryViewController::tutorialViewDidDismiss()
{
    MainQueue::async(this, [this] {
        tutorialView()->hide();
        UserDefaults& storage = HomeManger::shared().storage();
        storage.set(latin1(settings::kIsDiscoveryTutorial), true);
        storage.synchronize();
    });
}

void DiscoveryViewController::openNetworkTestView()
{
    if (!environment().makeNetworkTestPage) {
        LC_LOG_WARN("[DiscoveryViewController] the network test is not part of this build yet");
        return;
    }
    switchWindowContent(environment().makeNetworkTestPage());
}

} // namespace lc
