#include "app/channel/OutgoingMessages.h"

#include <algorithm>
#include <cmath>

namespace lc::outgoing {
namespace {

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

QJsonObject typed(MessageType type)
{
    return QJsonObject{{key(kTypeKey), rawValue(type)}};
}

QJsonObject typed(const QString& type)
{
    return QJsonObject{{key(kTypeKey), type}};
}

void addIdentity(QJsonObject& message, const ClientIdentity& client)
{
    message.insert(key(kNameKey), client.name);
    message.insert(key(kIpKey), client.ip);
    message.insert(key(kUidKey), client.uid);
}

qint64 truncated(double value)
{
    return std::isfinite(value) ? static_cast<qint64>(std::trunc(value)) : 0;
}

qint64 componentByte(float component)
{
    return static_cast<qint64>(std::clamp(static_cast<double>(component), 0.0, 1.0) * 255.0);
}

constexpr const char* kUpdateCmd = "update";
constexpr const char* kSettingsCmd = "settings";
constexpr const char* kStopCmd = "stop";
constexpr const char* kResolutionCmd = "resolution";
constexpr const char* kRequestCmd = "request";
constexpr const char* kStatusCmd = "status";
constexpr const char* kRefreshAction = "refresh";
constexpr const char* kScreenWidthKey = "screenWidth";
constexpr const char* kScreenHeightKey = "screenHeight";
constexpr const char* kKeepDisplayKey = "keepDisplay";
constexpr const char* kDirectionKey = "direction";
constexpr const char* kCodecNameKey = "codecName";
constexpr const char* kCategoryKey = "category";
constexpr const char* kStrokeColorKey = "strokeColor";
constexpr const char* kMediaTypeKey = "mediaType";
constexpr const char* kStatusKey = "status";
constexpr const char* kAnnotationKey = "annotation";
constexpr const char* kTouchKey = "touch";
constexpr const char* kVisibleKey = "visible";
constexpr const char* kDisplayKey = "display";
constexpr const char* kMirrorConfirmKey = "mirrorConfirm";
constexpr const char* kConnectionWindowKey = "connectionWindow";
constexpr const char* kIsForegroundKey = "isForeground";
constexpr const char* kModeKey = "mode";
constexpr const char* kUrlKey = "url";
constexpr const char* kIsAutoReconnectKey = "isAutoReconnect";
constexpr const char* kCastTypeKey = "castType";
constexpr const char* kTotalKey = "total";
constexpr const char* kIndexKey = "index";
constexpr const char* kCurrentPartitionKey = "currentPartition";
constexpr const char* kTotalPartitionKey = "totalPartition";
constexpr const char* kStartTimeMsKey = "startTimeMs";
constexpr const char* kDataKey = "data";
constexpr const char* kListKey = "list";
constexpr const char* kCancelAction = "cancel";
constexpr const char* kConnectionCmd = "connection";

} // namespace

ClientIdentity ClientIdentity::of(const std::optional<QString>& name, const std::optional<QString>& ip,
                                  const std::optional<QString>& uid)
{
    return ClientIdentity{name.value_or(QString()), ip.value_or(QString()), uid.value_or(QString())};
}

QJsonObject clientInfo(const ClientInfoValues& values)
{
    QJsonObject message = typed(MessageType::clientInfo);
    message.insert(QStringLiteral("protocolVersion"), kProtocolVersion);
    message.insert(QStringLiteral("buildModel"), values.buildModel);
    message.insert(QStringLiteral("OS"), QString::fromLatin1(kOperatingSystem));
    message.insert(key(kNameKey), values.name);
    message.insert(key(kScreenWidthKey), values.screenWidth);
    message.insert(key(kScreenHeightKey), values.screenHeight);
    message.insert(QStringLiteral("matchCode"), kMatchCode);
    message.insert(key(kUidKey), values.uid);
    message.insert(QStringLiteral("matchCodeWindows"), kMatchCode);
    message.insert(key(kDisplayKey), values.display);
    message.insert(QStringLiteral("compatCode"), values.compatCode);
    return message;
}

QJsonObject clientNameUpdate(const QString& deviceName)
{
    QJsonObject message = typed(MessageType::client);
    message.insert(key(kCmdKey), key(kUpdateCmd));
    message.insert(key(kNameKey), deviceName);
    return message;
}

QJsonObject clientSettings(bool keepDisplay)
{
    QJsonObject message = typed(MessageType::client);
    message.insert(key(kCmdKey), key(kSettingsCmd));
    message.insert(key(kKeepDisplayKey), keepDisplay);
    return message;
}

QJsonObject connectionStop()
{
    QJsonObject message = typed(MessageType::connection);
    message.insert(key(kCmdKey), key(kStopCmd));
    return message;
}

QJsonObject clientResolution(double width, double height)
{
    QJsonObject message = typed(MessageType::client);
    message.insert(key(kCmdKey), key(kResolutionCmd));
    message.insert(key(kScreenWidthKey), truncated(width));
    message.insert(key(kScreenHeightKey), truncated(height));
    return message;
}

QJsonObject connectPassword(const QString& password)
{
    QJsonObject message = typed(MessageType::connectPassword);
    message.insert(key(kCmdKey), key(kRequestCmd));
    message.insert(key(kPasswordKey), password);
    return message;
}

std::optional<QString> codecNameFromDeviceName(const QString& deviceName)
{
    const QString last = deviceName.section(QLatin1Char('_'), -1);
    for (const char* codec : kCodecNames)
        if (last == QLatin1String(codec))
            return last;
    return std::nullopt;
}

QJsonObject startCall(const QString& deviceName, const QString& direction, std::optional<CastCategory> category)
{
    QJsonObject message = typed(MessageType::startCall);
    message.insert(key(kDirectionKey), direction);
    if (const auto codec = codecNameFromDeviceName(deviceName))
        message.insert(key(kCodecNameKey), *codec);
    if (category && direction == rawValue(CallDirection::up))
        message.insert(key(kCategoryKey), rawValue(*category));
    return message;
}

qint64 packStrokeColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return componentByte(rgb.alphaF()) * (qint64(1) << 24) + componentByte(rgb.redF()) * (qint64(1) << 16)
           + componentByte(rgb.greenF()) * (qint64(1) << 8) + componentByte(rgb.blueF());
}

QJsonObject annotationConfigure(const QColor& strokeColor)
{
    QJsonObject message = typed(MessageType::annotationConfigure);
    message.insert(key(kStrokeColorKey), packStrokeColor(strokeColor));
    return message;
}

QJsonObject status(const QString& type, bool enabled)
{
    QJsonObject message = typed(type);
    message.insert(key(kCmdKey), key(kStatusCmd));
    message.insert(key(kActionKey), enabled);
    return message;
}

QJsonObject byomRefresh(const QString& mediaType)
{
    QJsonObject message = typed(MessageType::byom);
    message.insert(key(kActionKey), key(kRefreshAction));
    message.insert(key(kMediaTypeKey), mediaType);
    return message;
}

QJsonObject hostController(ControlAction action, const ClientIdentity& client)
{
    QJsonObject message = typed(MessageType::hostController);
    message.insert(key(kCmdKey), rawValue(HostControllerCommand::transfer));
    message.insert(key(kActionKey), rawValue(action));
    addIdentity(message, client);
    return message;
}

QJsonObject clientRefresh(const Device& device)
{
    QJsonObject message = typed(MessageType::hostController);
    message.insert(key(kCmdKey), rawValue(HostControllerCommand::clientRefresh));
    message.insert(key(kActionKey), rawValue(ClientRefreshAction::refreshClient));
    addIdentity(message, ClientIdentity::of(device.name, device.ip, device.uid));
    message.insert(key(kStatusKey), rawValue(device.status));
    message.insert(key(kAnnotationKey), device.annotation);
    message.insert(key(kTouchKey), device.touch);
    message.insert(key(kVisibleKey), device.visible);
    if (device.display)
        message.insert(key(kDisplayKey), *device.display);
    return message;
}

QJsonObject hostRefreshSettings(bool mirrorConfirm, bool connectionWindow, bool isForeground)
{
    QJsonObject message = typed(MessageType::hostController);
    message.insert(key(kCmdKey), rawValue(HostControllerCommand::hostRefresh));
    message.insert(key(kMirrorConfirmKey), mirrorConfirm);
    message.insert(key(kConnectionWindowKey), connectionWindow);
    message.insert(key(kIsForegroundKey), isForeground);
    return message;
}

QJsonObject hostRefreshMode(HostMode mode, const ClientIdentity& client)
{
    QJsonObject message = typed(MessageType::hostController);
    message.insert(key(kCmdKey), rawValue(HostControllerCommand::hostRefresh));
    message.insert(key(kModeKey), rawValue(mode));
    addIdentity(message, client);
    return message;
}

QJsonObject disconnectClient(const ClientIdentity& client)
{
    QJsonObject message = typed(MessageType::hostController);
    message.insert(key(kCmdKey), key(kConnectionCmd));
    message.insert(key(kActionKey), rawValue(ControlAction::disconnect));
    addIdentity(message, client);
    return message;
}

QJsonObject disconnectAll()
{
    QJsonObject message = typed(MessageType::hostController);
    message.insert(key(kCmdKey), key(kConnectionCmd));
    message.insert(key(kActionKey), rawValue(ControlAction::disconnectAll));
    return message;
}

QString castType(MirrorContentType contentType, const std::optional<MirrorContent>& current,
                 const QString& extendScreenName)
{
    if (contentType == MirrorContentType::window)
        return key(kCastTypeWindow);
    if (current && current->name() == extendScreenName)
        return key(kCastTypeExtend);
    return key(kCastTypeDuplicate);
}

QJsonObject castRequest(const ClientIdentity& own, const QString& url, CastCategory category, bool isAutoReconnect,
                        const QString& screenCastType)
{
    QJsonObject message = typed(MessageType::castRequest);
    message.insert(key(kCmdKey), rawValue(CastRequestCommand::request));
    addIdentity(message, own);
    message.insert(key(kUrlKey), url);
    message.insert(key(kCategoryKey), rawValue(category));
    message.insert(key(kIsAutoReconnectKey), isAutoReconnect);
    if (category == CastCategory::screen)
        message.insert(key(kCastTypeKey), screenCastType);
    return message;
}

QJsonObject castRequestResponse(CastResponseAction action, const ClientIdentity& client)
{
    QJsonObject message = typed(MessageType::castRequest);
    message.insert(key(kCmdKey), rawValue(CastRequestCommand::response));
    message.insert(key(kActionKey), rawValue(action));
    addIdentity(message, client);
    return message;
}

QJsonObject cancel(MessageType type, const QString& cmd, const ClientIdentity& own)
{
    QJsonObject message = typed(type);
    message.insert(key(kCmdKey), cmd);
    message.insert(key(kActionKey), key(kCancelAction));
    addIdentity(message, own);
    return message;
}

QJsonObject playMediaList(const PlayMediaPartition& partition)
{
    QJsonObject message = typed(MessageType::playMedia);
    message.insert(key(kMediaTypeKey), rawValue(partition.mediaType));
    message.insert(key(kTotalKey), partition.total);
    message.insert(key(kIndexKey), partition.index);
    message.insert(key(kCurrentPartitionKey), partition.currentPartition);
    message.insert(key(kTotalPartitionKey), partition.totalPartition);
    message.insert(key(kStartTimeMsKey), partition.startTimeMs);
    message.insert(key(kDataKey), QJsonObject{{key(kListKey), partition.items}});
    return message;
}

QJsonObject playMediaIndex(PlayMediaType mediaType, qint64 index)
{
    QJsonObject message = typed(MessageType::playMedia);
    message.insert(key(kMediaTypeKey), rawValue(mediaType));
    message.insert(key(kIndexKey), index);
    return message;
}

} // namespace lc::outgoing
