#include "app/channel/IncomingMessageDispatcher.h"

#include "app/core/BoardValues.h"
#include "app/channel/IncomingMessage.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/core/HomeManger.h"
#include "app/core/StringHelpers.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonDocument>

namespace lc {

using namespace incoming;

namespace {

// Lines can carry URLs and names but never a secret of ours; still, keep a runaway line short in the log.
QString rendering(const QJsonObject& message)
{
    constexpr qsizetype kLimit = 4096;
    QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (text.size() > kLimit)
        text = text.left(kLimit) + QStringLiteral("... (%1 characters)").arg(text.size());
    return text;
}

} // namespace

IncomingMessageDispatcher::IncomingMessageDispatcher(IncomingServices services)
    : services_(std::make_unique<IncomingServices>(std::move(services))),
      sessionState_(*services_),
      hostController_(*services_),
      castAndMedia_(*services_)
{
}

void IncomingMessageDispatcher::handle(const QString& line)
{
    const auto dictionary = convertToDictionary(line);
    if (!dictionary) {
        LC_LOG_INFO("[SocketManager] line of {} characters ignored: not a JSON object", line.size());
        return;
    }
    handleMessage(*dictionary);
}

void IncomingMessageDispatcher::handleMessage(const QJsonObject& object)
{
    const IncomingMessage message(object);
    const QString type = message.type();
    if (object.isEmpty() || type.isEmpty()) {
        LC_LOG_DEBUG("[SocketManager] message without a type ignored");
        return;
    }
    LC_LOG_INFO("[SocketManager] socket received : {}", rendering(object));

    if (type == latin1(kHostInfo))
        handleHostInfo(message);
    else if (type == latin1(kHostController))
        hostController_.handleHostController(message);
    else if (type == latin1(kCastRequest))
        castAndMedia_.handleCastRequest(message);
    else if (type == latin1(kPlayMedia))
        castAndMedia_.handlePlayMedia(message);
    else if (type == latin1(kClearAnnotation))
        sessionState_.handleClearAnnotation(message);
    else if (type == latin1(kCallback))
        sessionState_.handleCallback(message);
    else if (type == latin1(kConnectPassword))
        handleConnectPassword(message);
    else if (type == latin1(kKeyboard))
        sessionState_.handleKeyboard(message);
    else if (type == latin1(kCast))
        sessionState_.handleCast(message);
    else if (type == latin1(kAudio))
        sessionState_.handleAudio(message);
    else if (type == latin1(kConnection))
        handleConnection(message);
    else if (type == latin1(kDoNotDisturb))
        sessionState_.handleDoNotDisturb(message);
    else if (type == latin1(kSynchronize))
        sessionState_.handleSynchronize(message);
    else if (type == latin1(kStopCall))
        sessionState_.handleStopCall(message);
    else if (type == latin1(kAnnotation))
        sessionState_.handleAnnotation(message);
    else if (type == latin1(kClient))
        sessionState_.handleClient(message);
    else if (type == latin1(kShareMedia))
        castAndMedia_.handleShareMedia(message);
    else if (type == latin1(kByom)) {
        // Only the status form is the channel's; the board's answers go to the windows.
        const auto action = message.requireText(latin1(kAction));
        if (!action)
            return;
        if (*action == latin1(kStatus))
            sessionState_.handleByomStatus(message);
        else
            passOn(message);
    } else if (type == latin1(kHost))
        sessionState_.handleHost(message);
    else
        passOn(message);
}

void IncomingMessageDispatcher::passOn(const IncomingMessage& message)
{
    postNotification(kReceiveSocketMessage, message.object().toVariantMap());
}

void IncomingMessageDispatcher::handleHostInfo(const IncomingMessage& message)
{
    IncomingServices& services = *services_;
    HomeManger& home = HomeManger::shared();
    services.markHostInfoReceived();

    if (const auto model = message.text(latin1(kBuildModel)))
        hostBuildModel = *model;
    if (const auto highResolution = message.boolean(latin1(kIsHighResolution)))
        isHostHighResolution = *highResolution;
    if (const auto matchCode = message.integer(latin1(kMatchCode)); matchCode && *matchCode != kOwnMatchCode) {
        LC_LOG_INFO("[SocketManager] the board speaks protocol {}, this side {}", *matchCode, kOwnMatchCode);
        services.stopConnecting();
        services.checkMatchCode(*matchCode);
        return;
    }
    if (const auto strokeWidth = message.floating(latin1(kStrokeWidth)))
        hostStrokeWidth = *strokeWidth;
    if (const auto screenshot = message.boolean(latin1(kIsSupportScreenshot)))
        isHostSupportScreenshot = *screenshot;
    if (const auto height = message.integer(latin1(kScreenHeight)))
        services.setClientScreenHeight(static_cast<double>(*height));
    if (const auto width = message.integer(latin1(kScreenWidth)))
        services.setClientScreenWidth(static_cast<double>(*width));
    if (const auto mode = message.text(latin1(kSynchronizationMode)))
        isWebRTCSynchronization = (*mode == latin1(kWebrtc));
    if (const auto byom = message.boolean(latin1(kIsSupportByom)))
        isHostSupportByom = *byom;
    if (const auto shareMedia = message.boolean(latin1(kIsSupportShareMedia)))
        services.setHostSupportShareMedia(*shareMedia);
    if (const auto landscape = message.boolean(latin1(kIsLandscape)))
        home.isLandscape = *landscape;
    home.hostUID = message.text(latin1(kUid)).value_or(QString());
    if (const auto ifpName = message.text(latin1(kIfpName))) {
        // A rename during the session shows in the board list too.
        if (!home.hostName.isEmpty()) {
            for (Service& service : home.discoveryListArray)
                if (service.ip && *service.ip == home.hostIP)
                    service.name = *ifpName;
        }
        home.hostName = *ifpName;
        postNotification(kHostUpdateControllerName);
    }
    home.compatCode = message.integer(latin1(kCompatCode)).value_or(0);
    // Without its address the handshake stays open and its time-out ends the attempt.
    const auto clientIP = message.requireText(latin1(kClientIP));
    if (!clientIP)
        return;
    home.clientIP = *clientIP;
    services.stopHandshakeTimer();
    postNotification(kSocketConnected);
}

void IncomingMessageDispatcher::handleConnectPassword(const IncomingMessage& message)
{
    IncomingServices& services = *services_;
    services.markBoardMessageReceived();
    const auto cmd = message.requireText(latin1(kCmd));
    if (!cmd)
        return;
    if (*cmd == latin1(kAuthentication)) {
        const auto action = message.requireBoolean(latin1(kAction));
        if (!action)
            return;
        if (*action && !services.isAutoReconnect()) {
            services.stopHandshakeTimer();
            postNotification(kDismissAllAlertview);
            MainQueue::async([showPasswordSheet = services.showPasswordSheet] { showPasswordSheet(); });
        } else {
            services.sendClientInfo();
        }
    } else if (*cmd == latin1(kResponse)) {
        const auto result = message.requireText(latin1(kResult));
        if (!result)
            return;
        postNotification(*result == latin1(kSuccess) ? kPasswordSuccessed : kPasswordFailed);
    }
}

void IncomingMessageDispatcher::handleConnection(const IncomingMessage& message)
{
    IncomingServices& services = *services_;
    services.markBoardMessageReceived();
    const auto cmd = message.requireText(latin1(kCmd));
    if (!cmd || *cmd != latin1(kForbid))
        return;
    if (services.isAutoReconnect()) {
        // A refusal does not end an automatic reconnection; "do not disturb" is remembered.
        if (message.integer(latin1(kAction)) == 0)
            HomeManger::shared().isDoNotDisturbEnable = true;
        services.sendClientInfo();
        return;
    }
    const auto action = message.requireInteger(latin1(kAction));
    if (!action)
        return;
    services.disconnect();
    postNotification(kSocketConnectForbid, {{latin1(kAction), *action}});
}

} // namespace lc
