// A connection attempt from the discovery page, to its end: the board's admission (the home page), the
// failure and refusal alerts, the password and alert sheets' outcomes, and reconnecting to the last board
// after a lost session.

#include "app/discovery/DiscoveryViewController.h"

#include "app/channel/ConnectForbid.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/discovery/PasswordSheet.h"
#include "app/ui/AlertSheet.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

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

void DiscoveryViewController::connectToHostIP()
{
    startAttempt();
    isPairingCode_ = true;
    connectToBoard(HomeManger::shared().hostIP, QString());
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
    MainQueue::async(this, [this, text = connectForbidDescription(notification)] { showConnectForbidAlert(text); });
}

void DiscoveryViewController::showConnectForbidAlert(const QString& text)
{
    socket().advance(ConnectionEvent::attemptSettled);
    showAlert(QString(), text, AlertType::alert, RequestType::connectingForbid);
}

AlertSheet* DiscoveryViewController::showAlert(const QString& title, const QString& description, AlertType type,
                                               RequestType request)
{
    AlertSheet* sheet = AlertSheet::make(title, description, type, request);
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

} // namespace lc
