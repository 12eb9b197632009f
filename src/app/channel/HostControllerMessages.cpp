#include "app/channel/HostControllerMessages.h"

#include "app/channel/IncomingMessage.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/channel/MessagePeek.h"
#include "app/channel/MessageRoutes.h"
#include "app/channel/OutgoingMessages.h"
#include "app/channel/PeekRecordReader.h"
#include "app/core/Device.h"
#include "app/core/HomeManger.h"
#include "app/core/JsonRecordReader.h"
#include "app/core/Localization.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonDocument>

namespace lc {

using namespace incoming;

void HostControllerMessages::registerRoutes(MessageRoutes& routes)
{
    using Self = HostControllerMessages;
    routes.route(kHostController, kCmd,
                 {{kTransfer, MessageRoutes::bind(this, &Self::handleTransfer)},
                  {kClientRefresh, MessageRoutes::bind(this, &Self::handleClientRefresh)},
                  {kHostRefresh, MessageRoutes::bind(this, &Self::handleHostRefresh)},
                  {kConnection, MessageRoutes::bind(this, &Self::handleDisconnect)}});
}

void HostControllerMessages::handleTransfer(const IncomingMessage& message)
{
    const auto action = message.requireText(kAction);
    if (!action)
        return;
    HomeManger& home = HomeManger::shared();
    if (*action == QLatin1StringView(kRequest)) {
        const auto name = message.requireShownText(kName);
        const auto ip = name ? message.requireShownText(kIp) : std::nullopt;
        if (!ip)
            return;
        postNotification(kDismissAllAlertview);
        home.requestDevice.name = *name;
        home.requestDevice.ip = *ip;
        home.requestDevice.uid = message.text(kUid).value_or(QString());
        MainQueue::async([show = services_.showAskPermission] { show(); });
    } else if (*action == QLatin1StringView(kFeedback)) {
        postNotification(kDismissAllAlertview);
        postNotification(kHostControllerFeedbackName,
                         {{latin1(kName), message.shownText(kControllerName).value_or(QString())}});
    } else if (*action == QLatin1StringView(kDeny)) {
        postNotification(kCloseMainControlAlertview);
        postNotification(kHostControllerDeny);
    } else if (*action == QLatin1StringView(kForbid)) {
        postNotification(kCloseMainControlAlertview);
        postNotification(kHostControllerForbid);
    } else if (*action == QLatin1StringView(kCancel)) {
        postNotification(kCloseMainControlAlertview);
    } else if (*action == QLatin1StringView(kApprove)) {
        handleApprove(message);
    } else if (*action == QLatin1StringView(kAbandon)) {
        home.isHost = false;
        services_.showToast(Localization::localized(latin1(kHostControlRemoved)));
        postNotification(kDismissAllAlertview);
        postNotification(kHostControllerAbandon);
    }
}

void HostControllerMessages::handleApprove(const IncomingMessage& message)
{
    const auto data = message.requireDictionary(kData);
    if (!data)
        return;
    const auto list = IncomingMessage::nested(message, *data).requireDictionaryList(kList);
    if (!list)
        return;
    HomeManger& home = HomeManger::shared();
    readSplitLayout(message);
    if (const auto raw = message.text(kSupportMode))
        if (const auto supportMode = hostSupportModeFromRaw(*raw))
            home.supportMode = *supportMode;
    const std::pair<const char*, bool*> settings[] = {
        {kConnectionWindowEnable, &home.isConnectionWindowEnable},
        {kMirrorConfirmEnable, &home.isMirrorConfirmEnable},
        {kSynchronizationEnable, &home.isSynchronizationEnable},
        {kOrvi, &home.orvi},
        {kIsRestrictedUser, &home.isRestrictedUser},
        {kIsForeground, &home.isForeground},
    };
    for (const auto& [key, field] : settings)
        if (const auto value = message.boolean(key))
            *field = *value;

    const auto mode = message.text(kMode);
    const auto mirrorConfirm = message.boolean(kMirrorConfirm);
    const auto connectionWindow = message.boolean(kConnectionWindow);
    if (mode && mirrorConfirm && connectionWindow) {
        if (const auto hostMode = hostModeFromRaw(*mode))
            home.mode = *hostMode;
        home.mirrorConfirm = *mirrorConfirm;
        home.connectionWindow = *connectionWindow;
        postNotification(kHostControllerClientRefresh);
        postNotification(kHostControllerAdvanceRefresh);
    }

    if (!storeClientList(*list))
        return;
    home.isHost = true;
    for (const Device& device : QList<Device>(home.deviceListArray))
        applyClientStatus(device);
    LC_LOG_INFO("[HostControllerMessages] main control granted with {} clients", home.deviceListArray.size());
    services_.showToast(Localization::localized(latin1(kHostControlSuccess)));
    postNotification(kHostControllerApprove);
}

void HostControllerMessages::handleClientRefresh(const IncomingMessage& message)
{
    const auto action = message.requireText(kAction);
    if (!action)
        return;
    if (*action == QLatin1StringView(kRefreshClient)) {
        const auto annotation = message.requireBoolean(kAnnotatint);
        const auto touch = annotation ? message.requireBoolean(kTouch) : std::nullopt;
        const auto visible = touch ? message.requireBoolean(kVisible) : std::nullopt;
        if (!visible)
            return;
        HomeManger::shared().isVisible = *visible;
        setAnnotationEnable(*annotation);
        setTouchEnable(*touch);
    } else if (*action == QLatin1StringView(kRefreshAll)) {
        if (!storeFlatClientList(message)) {
            const auto list = message.requireDictionaryList(kList);
            if (!list || !storeClientList(*list))
                return;
        }
        postNotification(kHostControllerClientRefresh);
    }
}

void HostControllerMessages::handleHostRefresh(const IncomingMessage& message)
{
    // A line of the board's can be half a megabyte: the log keeps its start.
    LC_LOG_INFO("[HostControllerMessages] json = {}",
                QString::fromUtf8(QJsonDocument(message.object()).toJson(QJsonDocument::Compact).left(4096)));
    HomeManger& home = HomeManger::shared();
    readSplitLayout(message);
    const std::pair<const char*, bool*> settings[] = {
        {kOrvi, &home.orvi},
        {kIsRestrictedUser, &home.isRestrictedUser},
        {kIsForeground, &home.isForeground},
    };
    for (const auto& [key, field] : settings)
        if (const auto value = message.boolean(key))
            *field = *value;
    const auto mode = message.requireText(kMode);
    const auto mirrorConfirm = mode ? message.requireBoolean(kMirrorConfirm) : std::nullopt;
    const auto connectionWindow = mirrorConfirm ? message.requireBoolean(kConnectionWindow) : std::nullopt;
    if (!connectionWindow)
        return;
    if (const auto hostMode = hostModeFromRaw(*mode))
        home.mode = *hostMode;
    home.mirrorConfirm = *mirrorConfirm;
    home.connectionWindow = *connectionWindow;
    postNotification(kHostControllerAdvanceRefresh);
    postNotification(kHostControllerHostRefresh);
}

void HostControllerMessages::handleDisconnect(const IncomingMessage& message)
{
    const auto action = message.requireText(kAction);
    if (!action || *action != QLatin1StringView(kDisconnect))
        return;
    HomeManger& home = HomeManger::shared();
    if (home.isDownloading) {
        services_.cancelAllDownloads();
        home.isDownloading = false;
        LC_LOG_INFO("[SocketManager] Downloads cancelled due to disconnect action");
    }
    services_.advanceConnection(ConnectionEvent::removedByModerator);
    services_.send(outgoing::connectionStop());
    postNotification(kHostControllerClientDisconnect);
}

void HostControllerMessages::readSplitLayout(const IncomingMessage& message)
{
    const auto splitMode = message.text(kSplitMode);
    const auto splitCount = message.integer(kSplitCount);
    if (!splitMode || !splitCount)
        return;
    HomeManger& home = HomeManger::shared();
    if (const auto mode = hostSplitModeFromRaw(*splitMode))
        home.splitMode = *mode;
    if (const auto count = hostSplitCountFromRaw(*splitCount))
        home.splitCount = *count;
}

bool HostControllerMessages::storeClientList(const QJsonArray& list)
{
    QString error;
    if (!replaceWithDecodedList(HomeManger::shared().deviceListArray, list, &error)) {
        LC_LOG_ERROR("[SocketManager] Device model decode fail: {}", error);
        return false;
    }
    return true;
}

bool HostControllerMessages::storeFlatClientList(const IncomingMessage& message)
{
    const std::optional<QByteArrayView> text = message.flatArray(kList);
    if (!text)
        return false;
    QList<Device> devices;
    const bool read = MessagePeek::forEachFlatObject(*text, [&devices](const MessagePeek& element) {
        // A client the look cannot read is left to the full reading, which says why.
        PeekRecordReader reader(element);
        std::optional<Device> device = Device::decode(reader);
        if (device)
            devices.append(*std::move(device));
        return device.has_value();
    });
    if (!read)
        return false;
    HomeManger::shared().deviceListArray = std::move(devices);
    return true;
}

void HostControllerMessages::applyClientStatus(const Device& device)
{
    HomeManger& home = HomeManger::shared();
    if (!isOwnDevice(device, services_.sessionIdentifier(), home.clientIP))
        return;
    home.isVisible = device.visible;
    if (device.annotation != home.isAnnotationEnable)
        LC_LOG_INFO("[HostControllerMessages] HomeManger.shared.isAnnotationEnable = {}", device.annotation ? 1 : 0);
    setAnnotationEnable(device.annotation);
    if (device.touch != home.isTouchEnable)
        LC_LOG_INFO("[HostControllerMessages] HomeManger.shared.isTouchEnable = {}", device.touch ? 1 : 0);
    setTouchEnable(device.touch);
}

void HostControllerMessages::setAnnotationEnable(bool enabled)
{
    HomeManger& home = HomeManger::shared();
    if (home.isAnnotationEnable == enabled)
        return;
    home.isAnnotationEnable = enabled;
    postNotification(kClientRefreshAnnotation);
}

void HostControllerMessages::setTouchEnable(bool enabled)
{
    HomeManger& home = HomeManger::shared();
    if (home.isTouchEnable == enabled)
        return;
    home.isTouchEnable = enabled;
    postNotification(kClientRefreshTouch);
}

} // namespace lc
