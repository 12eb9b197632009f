#include "app/channel/IncomingMessageDispatcher.h"

#include "app/core/BoardValues.h"
#include "app/channel/IncomingMessage.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/channel/MessagePeek.h"
#include "app/core/HomeManger.h"
#include "app/core/StringHelpers.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QJsonDocument>

#include <algorithm>

namespace lc {

using namespace incoming;

namespace {

// A type as the log shows it: a type the board made up stays one short line without control characters.
constexpr qsizetype kTypeForLogLimit = 64;

QString typeForLog(const QString& type)
{
    constexpr qsizetype kLimit = kTypeForLogLimit;
    const auto printable = [](QChar character) { return character.unicode() >= 0x20 && character.unicode() != 0x7f; };
    // The usual case, a type of ours, is shown as it is, without a copy.
    if (type.size() <= kLimit && std::all_of(type.begin(), type.end(), printable))
        return type;
    QString shown = type.left(kLimit);
    for (QChar& character : shown)
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            character = u'?';
    return shown;
}

// Lines can carry URLs and names but never a secret of ours; keys the board types here are kept out of
// the log like any typed text, a session description's password too, and a runaway line stays short.
QString rendering(QJsonObject message)
{
    constexpr qsizetype kLimit = 4096;
    if (message.value(latin1(kType)).toString() == QLatin1StringView(kKeyboard) && message.contains(latin1(kAction)))
        message.insert(latin1(kAction), QStringLiteral("***"));
    // A session description carries the call's ICE password.
    if (const QJsonValue sdp = message.value(QStringLiteral("sdp")); sdp.isString())
        message.insert(QStringLiteral("sdp"), QStringLiteral("(%1 characters)").arg(sdp.toString().size()));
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
    // The board's half of the handshake; its first message counts whatever its "cmd" says.
    using Self = IncomingMessageDispatcher;
    const auto markBoardMessage = [this](const IncomingMessage&) {
        services_->advanceConnection(ConnectionEvent::boardMessageReceived);
    };
    routes_.route(kHostInfo, MessageRoutes::bind(this, &Self::handleHostInfo));
    routes_.route(kConnectPassword, kCmd,
                  {{kAuthentication, MessageRoutes::bind(this, &Self::handleAuthentication)},
                   {kResponse, MessageRoutes::bind(this, &Self::handlePasswordResponse)}},
                  {}, markBoardMessage);
    routes_.route(kConnection, kCmd, {{kForbid, MessageRoutes::bind(this, &Self::handleForbid)}}, {}, markBoardMessage);
    sessionState_.registerRoutes(routes_, &IncomingMessageDispatcher::passOn);
    hostController_.registerRoutes(routes_);
    castAndMedia_.registerRoutes(routes_);
    routes_.setFallback(&IncomingMessageDispatcher::passOn);
}

void IncomingMessageDispatcher::handle(const QString& line)
{
    handle(line.toUtf8());
}

void IncomingMessageDispatcher::handleLine(QByteArrayView line)
{
    // Most lines are decided by a quick look that builds nothing; the rest are read in full.
    const MessagePeek peek = MessagePeek::of(line);
    if (peek.verdict == MessagePeek::Verdict::undecided) {
        handleInFull(line);
        return;
    }
    if (peek.verdict == MessagePeek::Verdict::untyped) {
        LC_LOG_DEBUG("[SocketManager] message without a type ignored");
        return;
    }
    const QString& type = typeNamed(peek.type);
    // The look's type is printable ASCII; only a long one or one with DEL needs the log's own rendering.
    const std::string_view typeText(peek.type.data(), static_cast<std::size_t>(peek.type.size()));
    if (peek.type.size() <= kTypeForLogLimit && typeText.find('\x7f') == std::string_view::npos)
        LC_LOG_INFO("[SocketManager] socket received \"{}\", {} bytes", typeText, line.size());
    else
        LC_LOG_INFO("[SocketManager] socket received \"{}\", {} bytes", typeForLog(type), line.size());
    if (!isActedOn(type))
        return;
    const bool debugging = Log::logger().should_log(spdlog::level::debug);
    const MessageRoutes::Handler* handler = routes_.handlerOf(type);
    if (!debugging && !handler) {
        passOnLine(type, line);
        return;
    }
    // A plain line is read where it lies; any other is read in full first.
    const IncomingMessage message = peek.flat
        ? IncomingMessage(line, peek, type)
        : IncomingMessage(QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size())).object());
    if (debugging)
        LC_LOG_DEBUG("[SocketManager] socket received : {}", rendering(message.object()));
    routes_.dispatch(message, handler);
}

void IncomingMessageDispatcher::handleInFull(QByteArrayView line)
{
    // Read straight from the bytes the board sent: no detour through UTF-16.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
    if (error.error != QJsonParseError::NoError)
        // The text itself stays out of the log: a broken line may still carry a password or an ice-pwd.
        LC_LOG_ERROR("[JSONSerialization] convert to dictionary error: {} at offset {} data : {} bytes",
                     error.errorString(), error.offset, line.size());
    if (!document.isObject()) {
        LC_LOG_INFO("[SocketManager] line of {} bytes ignored: not a JSON object", line.size());
        return;
    }
    handleMessage(document.object(), line.size());
}

const QString& IncomingMessageDispatcher::typeNamed(QByteArrayView bytes)
{
    if (bytes != QByteArrayView(lastTypeBytes_)) {
        lastTypeBytes_ = bytes.toByteArray();
        lastType_ = QString::fromLatin1(bytes);
    }
    return lastType_;
}

void IncomingMessageDispatcher::handleMessage(const QJsonObject& object, qsizetype bytes)
{
    const IncomingMessage message(object);
    const QString& type = message.type();
    if (object.isEmpty() || type.isEmpty()) {
        LC_LOG_DEBUG("[SocketManager] message without a type ignored");
        return;
    }
    // A board can send many lines a second: the info line names the message; its text, which takes
    // longer to render than the message takes to handle, only when debugging.
    LC_LOG_INFO("[SocketManager] socket received \"{}\", {} bytes", typeForLog(type), bytes);
    if (!isActedOn(type))
        return;
    if (Log::logger().should_log(spdlog::level::debug))
        LC_LOG_DEBUG("[SocketManager] socket received : {}", rendering(object));
    routes_.dispatch(message);
}

bool IncomingMessageDispatcher::isActedOn(const QString& type) const
{
    if (!services_->isAdmitted || services_->isAdmitted())
        return true;
    // A board may ask for the password, refuse or admit this computer; a sheet, a key or a stream must
    // wait until it has admitted it.
    if (type == latin1(kHostInfo) || type == latin1(kConnectPassword) || type == latin1(kConnection))
        return true;
    LC_LOG_WARN("[SocketManager] \"{}\" ignored: the board has not admitted this computer yet", typeForLog(type));
    return false;
}

void IncomingMessageDispatcher::passOn(const IncomingMessage& message)
{
    // Made once: this is the path of every message for the windows.
    static const QString name = latin1(kReceiveSocketMessage);
    NotificationCenter::defaultCenter().postAbout(name, message.type(),
                                                  [&message] { return message.object().toVariantMap(); });
}

void IncomingMessageDispatcher::passOnLine(const QString& type, QByteArrayView line)
{
    static const QString name = latin1(kReceiveSocketMessage);
    NotificationCenter::defaultCenter().postAbout(name, type, [line] {
        if (auto map = MessagePeek::flatObject(line))
            return *std::move(map);
        return QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size())).object().toVariantMap();
    });
}

void IncomingMessageDispatcher::handleHostInfo(const IncomingMessage& message)
{
    IncomingServices& services = *services_;
    HomeManger& home = HomeManger::shared();
    services.advanceConnection(ConnectionEvent::hostInfoReceived);

    if (const auto model = message.text(kBuildModel))
        hostBuildModel = *model;
    if (const auto highResolution = message.boolean(kIsHighResolution))
        isHostHighResolution = *highResolution;
    if (const auto matchCode = message.integer(kMatchCode); matchCode && *matchCode != kOwnMatchCode) {
        LC_LOG_INFO("[SocketManager] the board speaks protocol {}, this side {}", *matchCode, kOwnMatchCode);
        services.advanceConnection(ConnectionEvent::protocolMismatch);
        services.checkMatchCode(*matchCode);
        return;
    }
    if (const auto strokeWidth = message.floating(kStrokeWidth))
        hostStrokeWidth = *strokeWidth;
    if (const auto screenshot = message.boolean(kIsSupportScreenshot))
        isHostSupportScreenshot = *screenshot;
    if (const auto height = message.integer(kScreenHeight))
        services.setClientScreenHeight(static_cast<double>(*height));
    if (const auto width = message.integer(kScreenWidth))
        services.setClientScreenWidth(static_cast<double>(*width));
    if (const auto mode = message.text(kSynchronizationMode))
        isWebRTCSynchronization = (*mode == QLatin1StringView(kWebrtc));
    if (const auto byom = message.boolean(kIsSupportByom))
        isHostSupportByom = *byom;
    if (const auto shareMedia = message.boolean(kIsSupportShareMedia))
        services.setHostSupportShareMedia(*shareMedia);
    if (const auto landscape = message.boolean(kIsLandscape))
        home.isLandscape = *landscape;
    home.hostUID = message.text(kUid).value_or(QString());
    if (const auto ifpName = message.shownText(kIfpName)) {
        // A rename during the session shows in the board list too.
        if (!home.hostName.isEmpty()) {
            for (Service& service : home.discoveryListArray)
                if (service.ip && *service.ip == home.hostIP)
                    service.name = *ifpName;
        }
        home.hostName = *ifpName;
        postNotification(kHostUpdateControllerName);
    }
    home.compatCode = message.integer(kCompatCode).value_or(0);
    // Without its address the handshake stays open and its time-out ends the attempt.
    const auto clientIP = message.requireText(kClientIP);
    if (!clientIP)
        return;
    home.clientIP = *clientIP;
    services.advanceConnection(ConnectionEvent::admitted);
    postNotification(kSocketConnected);
}

void IncomingMessageDispatcher::handleAuthentication(const IncomingMessage& message)
{
    IncomingServices& services = *services_;
    const auto action = message.requireBoolean(kAction);
    if (!action)
        return;
    if (*action && !services.isAutoReconnect()) {
        services.advanceConnection(ConnectionEvent::passwordRequested);
        postNotification(kDismissAllAlertview);
        MainQueue::async([showPasswordSheet = services.showPasswordSheet] { showPasswordSheet(); });
    } else {
        services.sendClientInfo();
    }
}

void IncomingMessageDispatcher::handlePasswordResponse(const IncomingMessage& message)
{
    const auto result = message.requireText(kResult);
    if (!result)
        return;
    postNotification(*result == QLatin1StringView(kSuccess) ? kPasswordSuccessed : kPasswordFailed);
}

void IncomingMessageDispatcher::handleForbid(const IncomingMessage& message)
{
    IncomingServices& services = *services_;
    if (services.isAutoReconnect()) {
        // A refusal does not end an automatic reconnection; "do not disturb" is remembered.
        if (message.integer(kAction) == 0)
            HomeManger::shared().isDoNotDisturbEnable = true;
        services.sendClientInfo();
        return;
    }
    const auto action = message.requireInteger(kAction);
    if (!action)
        return;
    services.disconnect();
    postNotification(kSocketConnectForbid, {{latin1(kAction), *action}});
}

} // namespace lc
