// The session as the home page sees it: the board's messages that concern the page, the outcomes of
// its sheets, switching to another board, disconnecting and the lost session.

#include "app/home/HomeViewController.h"

#include "app/channel/ConnectForbid.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/home/FeatureWindows.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QMainWindow>
#include <QToolBar>

#include <utility>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

QJsonObject message(std::initializer_list<std::pair<const char*, QJsonValue>> fields)
{
    QJsonObject object;
    for (const auto& [key, value] : fields)
        object.insert(latin1(key), value);
    return object;
}

AttributedText plainText(const QString& text)
{
    return AttributedText{text, Palette::textPrimary(), {}};
}

} // namespace

// Board messages

void HomeViewController::handle(const Notification& notification)
{
    // The type first: most messages are for other windows, and the whole message is read only for ours.
    static const QString typeKey = latin1(incoming::kType);
    const QVariant typeValue = notification.userInfo.value(typeKey);
    if (typeValue.typeId() != QMetaType::QString)
        return;
    const QString type = typeValue.toString();
    if (type != QLatin1String(incoming::kWebrtc) && type != QLatin1String(incoming::kByom))
        return;
    const QJsonObject body = QJsonObject::fromVariantMap(notification.userInfo);
    if (type == QLatin1String(incoming::kWebrtc)) {
        if (body.value(latin1(incoming::kCmd)).toString() != latin1(incoming::kClose))
            return;
        HomeManger& home = HomeManger::shared();
        home.timeoutTimer.reset();
        LC_LOG_DEBUG("[Category] home get close needWaitClose = false");
        home.needWaitClose = false;
        return;
    }
    handleBYOM(body);
}

void HomeViewController::handleBYOM(const QJsonObject& body)
{
    const QJsonValue action = body.value(latin1(incoming::kAction));
    if (!action.isString())
        return;
    // The board answered the request of the toolbar's button.
    if (std::exchange(byomRequestPending_, false))
        MainQueue::async(this, [this] { updateBYOMButton(); });
    HomeManger& home = HomeManger::shared();
    if (action.toString() == latin1(incoming::kApprove)) {
        const bool camera = home.lastBYOMCameraEnable;
        const bool mic = home.lastBYOMMicEnable;
        if (camera) {
            socket().sendBYOMRefresh(QStringLiteral("camera"));
            home.lastBYOMCameraEnable = false;
        }
        if (mic) {
            socket().sendBYOMRefresh(QStringLiteral("audio"));
            home.lastBYOMMicEnable = false;
        }
        if (!camera && !mic)
            MainQueue::async(this, [this] {
                openMainWindowPage(fromFeatureWindows([](FeatureWindows& windows) { return windows.makeBYOMPage(); }));
            });
        return;
    }
    if (action.toString() == latin1(incoming::kDeny)) {
        home.lastBYOMCameraEnable = false;
        home.lastBYOMMicEnable = false;
        MainQueue::async(this, [this, body] { showBYOMDenyAlert(body); });
        return;
    }
    if (action.toString() != QLatin1String("refresh"))
        return;
    const QJsonValue mediaType = body.value(latin1(incoming::kMediaType));
    const QJsonValue available = body.value(QStringLiteral("isAvailable"));
    if (!mediaType.isString() || !available.isBool())
        return;
    if (available.toBool() && mediaType.toString() == QLatin1String("camera")) {
        MainQueue::async(this, [] {
            environment().startBYOMCamera();
            HomeManger::shared().lastBYOMCameraEnable = true;
        });
    } else if (available.toBool() && mediaType.toString() == QLatin1String("audio")) {
        environment().startBYOMAudio();
        home.lastBYOMMicEnable = true;
    } else if (!available.toBool()) {
        const QString key = mediaType.toString() == QLatin1String("camera") ? QStringLiteral("BYOMCameraUnavailableDescription")
                                                                            : QStringLiteral("BYOMMicUnavailableDescription");
        MainQueue::async(this, [key] {
            environment().showAppAlert(QString(), plainText(Localization::localized(key)), AlertType::alert,
                                       RequestType::alert);
        });
    }
    MainQueue::async(this, [this] { updateBYOMButton(); });
}

void HomeViewController::showBYOMDenyAlert(const QJsonObject& body)
{
    const QJsonValue user = body.value(QStringLiteral("userName"));
    const QString userName = user.isString() ? user.toString() : QString();
    const QString text = Localization::localized(QStringLiteral("BYOMHostDenyDescription")).arg(userName);
    AttributedText description{text, colorWithHex(u"ffffff", 0.85), {}};
    description.highlightFirst(userName, colorWithHex(u"25ffff"));
    environment().showAppAlert(QString(), description, AlertType::alert, RequestType::alert);
}

void HomeViewController::updateMainController()
{
    MainQueue::async(this, [this] { checkSynchronize(); });
    MainQueue::async(this, [this] { updateMainControlButton(); });
    MainQueue::async(this, [this] { applyDoNotDisturb(); });
}

// Sheet outcomes

void HomeViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet)) {
        sheetDidClose(*alert);
        return;
    }
    if (environment().passwordSheetOutcome) {
        if (const std::optional<bool> accepted = environment().passwordSheetOutcome(sheet)) {
            if (*accepted) {
                post(notifications::kDismissAllAlertview);
                // The attempt stays wanted until the board's "hostInfo" admits us or the handshake fails.
                socket().sendClientInfo();
            } else {
                disconnect();
            }
            return;
        }
    }
    // The content chooser: its answer is in the state store already; a cancel ends the screen feature.
    if (sheet->property("isMirrorContentSelectSheet").toBool()) {
        if (sheet->result() == QDialog::Accepted) {
            openFeatureWindow(FeatureCategory::screen, QString());
        } else {
            MainQueue::async(this, [this] { resetScreenFeature(); });
            post(kCloseCastRequestView);
        }
    }
}

void HomeViewController::sheetDidClose(const AlertSheet& sheet)
{
    HomeManger& home = HomeManger::shared();
    const Device& requester = home.requestDevice;
    switch (homeSheetAction(sheet.requestType(), sheet.confirmType(), home.isDoNotDisturbEnable)) {
    case HomeSheetAction::nothing:
        return;
    case HomeSheetAction::approveHostControl:
        socket().sendHostController(ControlAction::approve, requester.name, requester.ip, requester.uid);
        home.isHost = false;
        post(incoming::kHostControllerAbandon);
        return;
    case HomeSheetAction::denyHostControl:
        socket().sendHostController(ControlAction::deny, requester.name, requester.ip, requester.uid);
        return;
    case HomeSheetAction::approveCast:
        socket().sendCastRequestResponse(CastResponseAction::approve, requester.name, requester.ip, requester.uid);
        return;
    case HomeSheetAction::denyCast:
        socket().sendCastRequestResponse(CastResponseAction::deny, requester.name, requester.ip, requester.uid);
        return;
    case HomeSheetAction::showDoNotDisturbAlert:
        MainQueue::async(this, [] {
            if (environment().showDoNotDisturbAlert)
                environment().showDoNotDisturbAlert();
        });
        return;
    case HomeSheetAction::clearAnnotation:
        socket().send(message({{incoming::kType, latin1(incoming::kClearAnnotation)}, {incoming::kAction, QStringLiteral("all")}}));
        return;
    case HomeSheetAction::confirmDisconnect:
        home.lastBYOMCameraEnable = false;
        home.lastBYOMMicEnable = false;
        disconnect();
        return;
    case HomeSheetAction::disconnect:
        disconnect();
        return;
    case HomeSheetAction::disconnectAndCheckUpdate:
        disconnect();
        if (environment().checkOTA)
            environment().checkOTA(false);
        return;
    case HomeSheetAction::cancelConnecting:
        socket().advance(ConnectionEvent::attemptSettled);
        disconnect();
        return;
    case HomeSheetAction::openScreenCaptureSettings: {
        const QString url = home.storage().stringValue(latin1(kScreenCaptureSettingsURLKey)).value_or(QString());
        if (!url.isEmpty() && environment().openURL)
            environment().openURL(url);
        MainQueue::asyncAfter(this, kScreenCaptureAccessDelay, [] {
            if (environment().requestScreenCaptureAccess)
                environment().requestScreenCaptureAccess();
        });
        return;
    }
    }
}

// Switching boards

void HomeViewController::homePopupButtonWasSelected(int index)
{
    HomeManger& home = HomeManger::shared();
    // The menu mirrors the list; an item past it is the current board added for its title.
    if (index < 0 || index >= home.discoveryListArray.size())
        return;
    const Service entry = home.discoveryListArray.at(index);
    if (entry.name.value_or(QString()) == currentBoardTitle())
        return;
    home.resetHostState();
    SocketManager& session = socket();
    session.clientName.reset();
    session.clientIp.reset();
    session.clientPort.reset();
    if (environment().stopBYOM)
        environment().stopBYOM();
    home.lastBYOMCameraEnable = false;
    home.lastBYOMMicEnable = false;
    MainQueue::async(this, [this, entry] { connectTo(entry); });
}

void HomeViewController::connectTo(const Service& service)
{
    MainQueue::async(this, [this] { updateMainControlButton(); });
    updateBYOMButton();
    HomeManger::shared().activeFeature = FeatureCategory::none;
    MainQueue::async(this, [this] { updateCategoryButtons(); });
    socket().advance(ConnectionEvent::attemptWanted);
    showHomeAlert(Localization::localized(QStringLiteral("ConnectingDescription")), AlertType::alert, RequestType::connecting);
    observeSwitch();
    if (!service.name || !service.ip) {
        LC_LOG_WARN("[HomeViewController] the chosen board has no name or address; nothing to connect to");
        return;
    }
    LC_LOG_INFO("[HomeViewController] switching to {}", *service.name);
    MainQueue::async([session = &socket(), ip = *service.ip, name = *service.name, port = environment().controlPort] {
        session->connectTo(ip, port, name);
    });
}

void HomeViewController::observeSwitch()
{
    removeSwitchObservers();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, latin1(SocketManager::kSocketConnected), [this](const Notification&) { socketConnected(); },
                       Delivery::MainQueue);
    center.addObserver(this, latin1(SocketManager::kSocketConnectFailed),
                       [this](const Notification&) { socketConnectFailed(); }, Delivery::MainQueue);
    center.addObserver(this, latin1(SocketManager::kSocketConnectForbid),
                       [this](const Notification& notification) { socketConnectForbid(notification); }, Delivery::MainQueue);
    observingSwitch_ = true;
}

void HomeViewController::removeSwitchObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, latin1(SocketManager::kSocketConnectForbid));
    center.removeObserver(this, latin1(SocketManager::kSocketConnected));
    center.removeObserver(this, latin1(SocketManager::kSocketConnectFailed));
    observingSwitch_ = false;
}

void HomeViewController::socketConnected()
{
    removeSwitchObservers();
    post(notifications::kDismissAllAlertview);
    post(notifications::kCloseCastView);
    socket().advance(ConnectionEvent::attemptSettled);
    HomeManger& home = HomeManger::shared();
    if (home.isFavorite(home.hostUID))
        home.addFavorite();
    MainQueue::async(this, [this] { updateFavoriteButton(); });
    MainQueue::async(this, [this] { updateShareMediaButton(); });
    LC_LOG_INFO("[HomeViewController] socket connect");
    socket().advance(ConnectionEvent::autoReconnectEnded);
    MainQueue::async(this, [this] { updateHomePopupButton(); });
}

void HomeViewController::socketConnectFailed()
{
    removeSwitchObservers();
    post(notifications::kDismissAllAlertview);
    MainQueue::async(this, [this] { showConnectFailedAlert(); });
}

void HomeViewController::showConnectFailedAlert()
{
    const bool switching = socket().isConnecting();
    socket().advance(ConnectionEvent::attemptSettled);
    showHomeAlert(Localization::localized(switching ? QStringLiteral("ConnectingFailedDescription")
                                                    : QStringLiteral("ConnectFailedDescription")),
                  AlertType::alert, switching ? RequestType::connectingFail : RequestType::connectFail);
}

void HomeViewController::socketConnectForbid(const Notification& notification)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, latin1(SocketManager::kSocketConnectForbid));
    center.removeObserver(this, latin1(SocketManager::kSocketConnectFailed));
    post(notifications::kDismissAllAlertview);
    LC_LOG_INFO("[HomeViewController] socket connect forbid");
    if (!socket().isConnecting() || notification.userInfo.isEmpty())
        return;
    MainQueue::async(this, [this, text = connectForbidDescription(notification)] { showConnectForbidAlert(text); });
}

void HomeViewController::showConnectForbidAlert(const QString& text)
{
    socket().advance(ConnectionEvent::attemptSettled);
    showHomeAlert(text, AlertType::alert, RequestType::connectingForbid);
}

// Disconnecting and the lost session

void HomeViewController::didDisconnectClick()
{
    MainQueue::async(this, [this] { showDisconnectAlert(); });
}

void HomeViewController::showDisconnectAlert()
{
    showHomeAlert(Localization::localized(QStringLiteral("DisconnectDescription")), AlertType::confirm, RequestType::disconnect);
}

void HomeViewController::heartbeatDisconnected()
{
    post(notifications::kDismissAllAlertview);
    HomeManger& home = HomeManger::shared();
    if (home.isDownloading) {
        if (environment().cancelAllDownloads)
            environment().cancelAllDownloads();
        home.isDownloading = false;
        home.hasDownloadFailedDuringDisconnect = true;
        LC_LOG_INFO("[HomeViewController] Downloads cancelled due to heartbeat disconnect");
    }
    // The discovery page reconnects to this board.
    disconnect(true);
}

void HomeViewController::disconnect(bool keepReconnecting)
{
    // Every path out of the page runs this once; a second request while it runs has nothing left to do.
    if (tearingDown_)
        return;
    tearingDown_ = true;
    HomeManger& home = HomeManger::shared();
    wasDownloading_ = home.isDownloading;
    if (wasDownloading_) {
        if (environment().cancelAllDownloads)
            environment().cancelAllDownloads();
        home.isDownloading = false;
    }
    // A user who leaves the board means it: nothing reconnects behind their back.
    if (!keepReconnecting)
        socket().advance(ConnectionEvent::autoReconnectEnded);
    // The board hears the goodbye while the channel is open; nothing the closing channel reports from
    // now on starts a reconnection.
    socket().sayGoodbye();
    if (environment().stopBYOM)
        environment().stopBYOM();
    MainQueue::asyncAfter(this, kFinishDisconnectDelay, [this] { finishDisconnect(wasDownloading_); });
}

void HomeViewController::finishDisconnect(bool wasDownloading)
{
    // leaveBoard() forgets the board's name and address, wants no attempt any more and closes the
    // channel and its WebSockets, after the goodbye has been written.
    socket().leaveBoard();
    HomeManger::shared().resetHostState();
    post(kHostControllerCancel);
    MainQueue::async(this, [this, wasDownloading] { backToDiscovery(wasDownloading); });
}

void HomeViewController::backToDiscovery(bool wasDownloading)
{
    if (toolbar_)
        for (QWidget* item : toolbar_->findChildren<QWidget*>())
            item->setEnabled(true);
    QWidget* next = environment().makeDiscoveryPage ? environment().makeDiscoveryPage() : nullptr;
    if (next)
        switchWindowContent(next);
    else
        LC_LOG_ERROR("[HomeViewController] no discovery page to return to");
    post(notifications::kCloseCastView);
    if (wasDownloading)
        MainQueue::async([] {
            environment().showAppAlert(QString(), plainText(Localization::localized(QStringLiteral("ShareMediaDownloadFailed"))),
                                       AlertType::alert, RequestType::downloadMediaFailed);
        });
}

} // namespace lc
