#include "app/byom/BYOMManager.h"

#include "app/byom/VexaCamera.h"
#include "app/channel/SocketManager.h"
#include "app/core/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace lc {

BYOMManager::Environment& BYOMManager::environment()
{
    static Environment environment{
        .isBYOMWindowShown = [] { return false; },
        .showAlert = {},
    };
    return environment;
}

BYOMManager& BYOMManager::shared()
{
    static BYOMManager* manager = new BYOMManager;
    return *manager;
}

BYOMManager::BYOMManager() : cameraManager(BYOMCameraManager::shared()), audioManager(BYOMAudioManager::shared())
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("ReceiveSocketMessage"),
                       [this](const Notification& notification) { handle(notification.userInfo); }, Delivery::MainQueue,
                       {QStringLiteral("byom")});
    center.addObserver(this, QStringLiteral("heartbeatDisconnected"), [this](const Notification&) { heartbeatDisconnected(); },
                       Delivery::MainQueue);
}

void BYOMManager::send(const QJsonObject& message)
{
    SocketManager::shared().send(message);
}

void BYOMManager::startMirror()
{
    LC_LOG_INFO("[BYOMManager] Starting complete mirror (camera + audio)");
    startCamera();
    startAudio();
}

void BYOMManager::stopMirror()
{
    LC_LOG_INFO("[BYOMManager] Stopping complete mirror");
    stopCamera();
    stopAudio();
    send({{QStringLiteral("type"), QStringLiteral("stopCallTcp")}, {QStringLiteral("direction"), QStringLiteral("down")}});
}

void BYOMManager::startCamera()
{
    LC_LOG_INFO("[BYOMManager] Starting camera only");
    cameraManager.startCamera();
}

void BYOMManager::stopCamera()
{
    LC_LOG_INFO("[BYOMManager] Stopping camera");
    cameraManager.stopCamera();
    cameraManager.hidePreview();
    VexaCamera::shared().stopSinkStream();
}

void BYOMManager::startAudio()
{
    LC_LOG_INFO("[BYOMManager] Starting audio only");
    audioManager.startAudio();
}

void BYOMManager::stopAudio()
{
    LC_LOG_INFO("[BYOMManager] Stopping audio");
    audioManager.stopAudio();
}

void BYOMManager::handle(const QVariantMap& message)
{
    if (message.value(QStringLiteral("type")).toString() != QLatin1String("byom")
        || message.value(QStringLiteral("action")).toString() != QLatin1String("error"))
        return;
    const QVariant mediaTypeValue = message.value(QStringLiteral("mediaType"));
    if (mediaTypeValue.typeId() != QMetaType::QString)
        return;
    const QString mediaType = mediaTypeValue.toString();
    if (mediaType == QLatin1String("camera"))
        stopCamera();
    else if (mediaType == QLatin1String("audio"))
        stopAudio();
    // Tell the board to end BYOM only when the BYOM window is not shown and nothing runs any more.
    MainQueue::async(this, [this] {
        if (environment().isBYOMWindowShown && environment().isBYOMWindowShown())
            return;
        if (cameraManager.isRunning() || audioManager.isRunning())
            return;
        send({{QStringLiteral("type"), QStringLiteral("byom")}, {QStringLiteral("action"), QStringLiteral("stop")}});
    });
    NotificationCenter::defaultCenter().post(QStringLiteral("updateBYOM"), message);
    NotificationCenter::defaultCenter().post(QStringLiteral("closeAllAlertview"));
    const QString key = mediaType == QLatin1String("camera") ? QStringLiteral("BYOMCameraErrorDescription")
                                                             : QStringLiteral("BYOMMicErrorDescription");
    MainQueue::async(this, [key] {
        if (environment().showAlert)
            environment().showAlert(Localization::localized(key));
    });
}

void BYOMManager::heartbeatDisconnected()
{
    LC_LOG_INFO("[BYOMManager] heartbeatDisconnected isCameraRunning ={}, isAudioRunning ={}", cameraManager.isRunning() ? 1 : 0,
                audioManager.isRunning() ? 1 : 0);
    stopMirror();
}

} // namespace lc
