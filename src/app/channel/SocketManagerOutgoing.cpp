// SocketManager: the messages this client builds and sends, and the media connections to the board.

#include "app/channel/SocketManager.h"

#include "app/channel/PlayMediaList.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SessionIdentifier.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QScreen>
#include <QtEndian>

#include <thread>

namespace lc {
namespace {

constexpr const char* kPlayMediaQueueLabel = "quillpath.playMediaQueue";
constexpr const char* kWebSocketScheme = "ws";
constexpr const char* kProductNamePath = "/sys/devices/virtual/dmi/id/product_name";

QString defaultHardwareModel()
{
    QFile file(QString::fromLatin1(kProductNamePath));
    if (file.open(QIODevice::ReadOnly)) {
        const QString model = QString::fromUtf8(file.readAll()).trimmed();
        if (!model.isEmpty())
            return model;
    }
    return QSysInfo::currentCpuArchitecture();
}

std::optional<QSizeF> defaultMainScreenSize()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return QSizeF(screen->geometry().size());
}

} // namespace

void SocketManager::setClientDescription(ClientDescription description)
{
    clientDescription_ = std::move(description);
}

void SocketManager::setMediaRegistry(MediaRegistry* registry)
{
    mediaRegistry_ = registry;
}

void SocketManager::setUrlProtector(UrlProtector protector)
{
    urlProtector_ = std::move(protector);
}

outgoing::ClientIdentity SocketManager::ownIdentity()
{
    HomeManger& home = HomeManger::shared();
    const QString uid = clientDescription_.sessionIdentifier ? clientDescription_.sessionIdentifier() : sessionIdentifier();
    return outgoing::ClientIdentity{home.deviceName(), home.clientIP, uid};
}

void SocketManager::sendClientInfo()
{
    LC_ASSERT_MAIN_THREAD();
    HomeManger& home = HomeManger::shared();
    const auto screen =
        clientDescription_.mainScreenSize ? clientDescription_.mainScreenSize() : defaultMainScreenSize();
    const outgoing::ClientIdentity own = ownIdentity();
    const QJsonObject message = outgoing::clientInfo({
        .buildModel = clientDescription_.hardwareModel ? clientDescription_.hardwareModel() : defaultHardwareModel(),
        .name = own.name,
        .screenWidth = screen ? screen->width() : 0,
        .screenHeight = screen ? screen->height() : 0,
        .uid = own.uid,
        .display = home.clientDisplay,
        .compatCode = home.compatCode,
    });
    advance(ConnectionEvent::clientInfoSent);

    auto write = [this, message] {
        const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
        const auto via = client();
        std::weak_ptr<SocketConnection> weakClient = via;
        sendTextVia(via, text, [this, text, weakClient, hadClient = via != nullptr](const Result& result) {
            if (result.isSuccess()) {
                // "clientInfo" carries no secret, so it is logged whole.
                LC_LOG_INFO("[SocketManager] send data: {}", text);
                return;
            }
            const QString error = describe(*result.error());
            onMain([this, error, weakClient, hadClient] {
                // A connection given up in the meantime (its pending writes end with it) is not this
                // session's any more: a later attempt must not pay for it.
                const auto failed = weakClient.lock();
                if (hadClient && (!failed || client() != failed)) {
                    LC_LOG_INFO("[SocketManager] clientinfo not sent: {}", error);
                    return;
                }
                if (isSocketConnected())
                    NotificationCenter::defaultCenter().post(QString::fromLatin1(kSocketConnectFailed));
                disconnect();
                LC_LOG_ERROR("[SocketManager] send clientinfo error: {}", error);
            });
        });
    };
    if (writeQueue_.isCurrent())
        write();
    else
        writeQueue_.async(std::move(write));
}

void SocketManager::sendClientNameUpdate()
{
    send(outgoing::clientNameUpdate(HomeManger::shared().deviceName()));
}

void SocketManager::sendClientSettings(bool keepDisplay)
{
    send(outgoing::clientSettings(keepDisplay));
}

void SocketManager::sendClientResolution(double width, double height)
{
    send(outgoing::clientResolution(width, height));
}

void SocketManager::sendConnectPassword(const QString& password)
{
    send(outgoing::connectPassword(password));
}

void SocketManager::sendStartCall(const QString& direction, std::optional<CastCategory> category)
{
    send(outgoing::startCall(HomeManger::shared().deviceName(), direction, category));
}

void SocketManager::sendAnnotationConfigure(const QColor& strokeColor)
{
    send(outgoing::annotationConfigure(strokeColor));
}

void SocketManager::sendDoNotDisturbStatus()
{
    sendStatus(MessageType::doNotDisturb, HomeManger::shared().isDoNotDisturbEnable);
}

void SocketManager::sendSynchronizeStatus()
{
    sendStatus(MessageType::synchronize, HomeManger::shared().isSynchronizeStatusEnable);
}

void SocketManager::sendStatus(MessageType type, bool enabled)
{
    send(outgoing::status(rawValue(type), enabled));
}

void SocketManager::sendBYOMRefresh(const QString& mediaType)
{
    send(outgoing::byomRefresh(mediaType));
}

void SocketManager::sendHostController(ControlAction action, const std::optional<QString>& name,
                                       const std::optional<QString>& ip, const std::optional<QString>& uid)
{
    send(outgoing::hostController(action, outgoing::ClientIdentity::of(name, ip, uid)));
}

void SocketManager::sendHostTransferRequest()
{
    sendHostTransfer(ControlAction::request);
}

void SocketManager::sendHostTransferAbandon()
{
    sendHostTransfer(ControlAction::abandon);
}

void SocketManager::sendHostTransferCancel()
{
    sendCancel(MessageType::hostController, rawValue(HostControllerCommand::transfer));
}

void SocketManager::sendHostTransfer(ControlAction action)
{
    send(outgoing::hostController(action, ownIdentity()));
}

void SocketManager::sendCancel(MessageType type, const QString& cmd)
{
    send(outgoing::cancel(type, cmd, ownIdentity()));
}

void SocketManager::sendClientRefresh(const Device& device)
{
    send(outgoing::clientRefresh(device));
}

void SocketManager::sendHostRefreshSettings()
{
    const HomeManger& home = HomeManger::shared();
    send(outgoing::hostRefreshSettings(home.mirrorConfirm, home.connectionWindow, home.isForeground));
}

void SocketManager::sendHostRefreshMode(const std::optional<QString>& ip, const std::optional<QString>& name,
                                        const std::optional<QString>& uid)
{
    send(outgoing::hostRefreshMode(HomeManger::shared().mode, outgoing::ClientIdentity::of(name, ip, uid)));
}

void SocketManager::sendDisconnectClient(const std::optional<QString>& name, const std::optional<QString>& ip,
                                         const std::optional<QString>& uid)
{
    // Without a name and an address the board could not tell which client to remove.
    if (!name || !ip) {
        LC_LOG_WARN("[SocketManager] disconnect of a client without {} not sent", !name ? "name" : "ip");
        return;
    }
    send(outgoing::disconnectClient(outgoing::ClientIdentity::of(name, ip, uid)));
}

void SocketManager::sendDisconnectAll()
{
    send(outgoing::disconnectAll());
}

void SocketManager::sendCastRequest(const QString& url, CastCategory category)
{
    LC_ASSERT_MAIN_THREAD();
    const HomeManger& home = HomeManger::shared();
    const QString screenCastType = category == CastCategory::screen
        ? outgoing::castType(home.mirrorContentType, home.currentMirrorContent,
                             Localization::localized(QString::fromLatin1(outgoing::kExtendScreenNameKey)))
        : QString();
    // The flag is carried once: this request reports the reconnection and clears it.
    const bool reconnected = isAutoReconnect();
    advance(ConnectionEvent::autoReconnectReported);
    const QJsonObject message = outgoing::castRequest(ownIdentity(), url, category, reconnected, screenCastType);
    send(message);
}

void SocketManager::sendCastRequestResponse(CastResponseAction action, const std::optional<QString>& name,
                                            const std::optional<QString>& ip, const std::optional<QString>& uid)
{
    send(outgoing::castRequestResponse(action, outgoing::ClientIdentity::of(name, ip, uid)));
}

void SocketManager::sendCastRequestCancel()
{
    sendCancel(MessageType::castRequest, rawValue(CastRequestCommand::response));
}

void SocketManager::sendPlayMediaList(PlayMediaType mediaType)
{
    if (!mediaRegistry_) {
        LC_LOG_ERROR("[SocketManager] playMedia list not sent: no media registry");
        return;
    }
    // The state store belongs to the main thread: what the transfer needs of it is taken now.
    const HomeManger& home = HomeManger::shared();
    const bool isImage = mediaType == PlayMediaType::image;
    const QStringList list = isImage ? home.imageListArray : home.videoListArray;
    const qint64 index = isImage ? home.imageListIndex : home.videoListIndex;
    const qint64 startTimeMs = static_cast<qint64>(home.videoTimeMs);
    const qint64 compatCode = home.compatCode;
    PlayMediaList::UrlProtector protect;
    if (urlProtector_)
        protect = [protector = urlProtector_, compatCode](const QString& url) { return protector(url, compatCode); };

    if (!playMediaQueue_)
        playMediaQueue_ = std::make_unique<SerialQueue>(QString::fromLatin1(kPlayMediaQueueLabel));
    playMediaQueue_->async([this, registry = mediaRegistry_, list, index, startTimeMs, mediaType, protect,
                            pause = playMediaPause] {
        const PlayMediaList resolved(list, index, *registry);
        const qint64 partitions = resolved.partitionCount();
        for (qint64 number = 1; number <= partitions && !playMediaEnding_; ++number) {
            outgoing::PlayMediaPartition partition{
                .mediaType = mediaType,
                .total = resolved.total(),
                .index = resolved.index(),
                .currentPartition = number,
                .totalPartition = partitions,
                .startTimeMs = startTimeMs,
                .items = {},
            };
            for (const auto& entry : resolved.partition(number)) {
                if (playMediaEnding_)
                    return;
                partition.items.append(PlayMediaList::item(entry, mediaType, *registry, protect));
            }
            send(outgoing::playMediaList(partition));
            std::this_thread::sleep_for(pause);
        }
    });
}

void SocketManager::sendPlayMediaIndex(PlayMediaType mediaType)
{
    const HomeManger& home = HomeManger::shared();
    send(outgoing::playMediaIndex(mediaType,
                                  mediaType == PlayMediaType::image ? home.imageListIndex : home.videoListIndex));
}

void SocketManager::waitForPlayMediaTransfers()
{
    if (playMediaQueue_)
        playMediaQueue_->sync([] {});
}

void SocketManager::endPlayMediaTransfers()
{
    playMediaEnding_ = true;
    stopPlayMediaTransfers();
    playMediaEnding_ = false;
}

void SocketManager::stopPlayMediaTransfers()
{
    // Runs the transfers already queued to their end while the write queue still exists.
    playMediaQueue_.reset();
}

std::shared_ptr<WebSocketClient> SocketManager::createWebSocket(quint16 port, const char* logText)
{
    LC_LOG_WARN("[SocketManager] {}", logText);
    const QString host = HomeManger::shared().hostIP;
    if (QHostAddress(host).isNull()) {
        LC_LOG_WARN("[SocketManager] no board address for a WebSocket: '{}'", host);
        return nullptr;
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(kWebSocketScheme));
    url.setHost(host);
    url.setPort(port);
    // Deleted later: its last holder may let go inside one of its own signals.
    std::shared_ptr<WebSocketClient> client(new WebSocketClient, [](WebSocketClient* socket) { socket->deleteLater(); });
    client->openWithTimeout(url, webSocketOpenTimeout);
    return client;
}

void SocketManager::createMirrorWebSocket()
{
    LC_ASSERT_MAIN_THREAD();
    mirrorWebSocket = createWebSocket(mediaPorts.mirrorWebSocket, "create Tcp Video Server");
}

void SocketManager::createCameraWebSocket()
{
    LC_ASSERT_MAIN_THREAD();
    mirrorCameraWebSocket = createWebSocket(mediaPorts.cameraWebSocket, "create Tcp Video Server");
}

void SocketManager::createAudioMirrorWebSocket()
{
    LC_ASSERT_MAIN_THREAD();
    mirrorAudioWebSocket = createWebSocket(mediaPorts.audioWebSocket, "create Tcp Audio Server");
}

void SocketManager::sendWebSocketData(const QJsonObject& message)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    MainQueue::runOrAsync([this, text] {
        if (mirrorWebSocket)
            mirrorWebSocket->sendTextMessage(text);
    });
}

void SocketManager::closeMirrorWebSockets()
{
    for (auto* field : {&mirrorWebSocket, &mirrorCameraWebSocket, &mirrorAudioWebSocket}) {
        std::shared_ptr<WebSocketClient> socket = std::move(*field);
        field->reset();
        if (!socket)
            continue;
        WebSocketClient* raw = socket.get();
        raw->closeNormally();
        if (raw->state() == QAbstractSocket::UnconnectedState)
            continue;
        // Kept until the board has answered the close, so that the close frame is not cut off.
        QObject::connect(raw, &QWebSocket::disconnected, raw, [keep = std::move(socket)]() mutable { keep.reset(); });
    }
}

void SocketManager::connectToVidoeSocket(const QString& ip)
{
    connectMediaSocket(true, ip);
}

void SocketManager::connectToAudioSocket(const QString& ip)
{
    connectMediaSocket(false, ip);
}

void SocketManager::connectMediaSocket(bool isVideo, const QString& ip)
{
    auto fresh = std::make_shared<MediaStreamSocket>();
    std::shared_ptr<MediaStreamSocket> previous;
    {
        std::lock_guard lock(mediaSocketMutex_);
        auto& field = isVideo ? ifpVideoSocket_ : ifpAudioSocket_;
        previous = std::exchange(field, fresh);
    }
    // A write still running on the previous socket fails; the socket goes when that write lets go of it.
    if (previous)
        previous->close();
    fresh->setLostHandler([isVideo] {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kMediaSocketLost),
                                                 {{QStringLiteral("isVideo"), isVideo}});
    });
    fresh->connect(ip, isVideo ? mediaPorts.video : mediaPorts.audio, mediaConnectTimeout, [isVideo](const QString& error) {
        if (isVideo) {
            if (!error.isEmpty()) {
                LC_LOG_ERROR("[SocketManager] ifpVideoSocket connected error: {}", error);
                return;
            }
            LC_LOG_WARN("[SocketManager] ifpVideoSocket connected");
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kSocketConnected));
        } else if (!error.isEmpty()) {
            LC_LOG_ERROR("[SocketManager] ifpAudioSocket connected error: {}", error);
        } else {
            LC_LOG_WARN("[SocketManager] ifpAudioSocket connected");
        }
    });
}

std::shared_ptr<MediaStreamSocket> SocketManager::ifpVideoSocket() const
{
    std::lock_guard lock(mediaSocketMutex_);
    return ifpVideoSocket_;
}

std::shared_ptr<MediaStreamSocket> SocketManager::ifpAudioSocket() const
{
    std::lock_guard lock(mediaSocketMutex_);
    return ifpAudioSocket_;
}

QByteArray SocketManager::videoPacket(const QByteArray& payload)
{
    QByteArray packet(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(static_cast<qint32>(payload.size()), packet.data());
    packet.append(payload);
    return packet;
}

void SocketManager::sendVideoData(const QByteArray& accessUnit)
{
    // Write errors are expected when the board goes away mid-stream; the encoder carries on.
    if (const auto socket = ifpVideoSocket())
        socket->write(videoPacket(accessUnit));
}

void SocketManager::sendAudioData(const QByteArray& bytes)
{
    if (const auto socket = ifpAudioSocket())
        socket->write(bytes);
}

} // namespace lc
