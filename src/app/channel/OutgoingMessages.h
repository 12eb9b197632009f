#pragma once

// The messages this client writes on the control channel, built as JSON objects. Pure functions: the
// values they carry come in as arguments, so that SocketManager reads the state store once, on the main
// thread, and the exact wire form can be checked without a board.

#include "app/core/HostLayout.h"
#include "app/channel/MessageVocabulary.h"
#include "app/core/MirrorContent.h"
#include "app/core/Device.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace lc {

// "mediaType" of "playMedia": which list of picked files a message describes.
using PlayMediaType = MediaType;

namespace outgoing {

inline constexpr const char* kCmdKey = "cmd";
inline constexpr const char* kActionKey = "action";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kIpKey = "ip";
inline constexpr const char* kUidKey = "uid";
inline constexpr const char* kPasswordKey = "password";

inline constexpr const char* kOperatingSystem = "macOS";
inline constexpr qint64 kProtocolVersion = 1;
inline constexpr qint64 kMatchCode = 9;
// Device-name suffixes (after the last "_") that choose the board's decoder.
inline constexpr std::array<const char*, 3> kCodecNames{"H264", "VP8", "VP9"};
// Values of "castType" for a screen cast.
inline constexpr const char* kCastTypeWindow = "window";
inline constexpr const char* kCastTypeExtend = "extend";
inline constexpr const char* kCastTypeDuplicate = "duplicate";
inline constexpr const char* kExtendScreenNameKey = "ExtendScreenName";

// Who a message names: the "name", "ip" and "uid" of a client, each the empty text when unknown.
struct ClientIdentity {
    QString name;
    QString ip;
    QString uid;

    static ClientIdentity of(const std::optional<QString>& name, const std::optional<QString>& ip,
                             const std::optional<QString>& uid);
};

struct ClientInfoValues {
    QString buildModel;
    QString name;
    double screenWidth = 0;
    double screenHeight = 0;
    QString uid;
    qint64 display = 0;
    qint64 compatCode = 1;
};

QJsonObject clientInfo(const ClientInfoValues& values);
QJsonObject clientNameUpdate(const QString& deviceName);
QJsonObject clientSettings(bool keepDisplay);
// Sizes are cut toward zero to whole numbers.
QJsonObject clientResolution(double width, double height);
QJsonObject connectPassword(const QString& password);
// The goodbye that ends a session: {"type":"connection","cmd":"stop"}.
QJsonObject connectionStop();
// The codec the device name asks for, if its last "_" piece is one of kCodecNames exactly.
std::optional<QString> codecNameFromDeviceName(const QString& deviceName);
QJsonObject startCall(const QString& deviceName, const QString& direction, std::optional<CastCategory> category);
// ARGB, one byte each, components cut toward zero; colours of other specs are taken as RGB first.
qint64 packStrokeColor(const QColor& color);
QJsonObject annotationConfigure(const QColor& strokeColor);
// "doNotDisturb"/"status" and "synchronize"/"status".
QJsonObject status(const QString& type, bool enabled);
QJsonObject byomRefresh(const QString& mediaType);

// "hostController"/"transfer" with any action and any client.
QJsonObject hostController(ControlAction action, const ClientIdentity& client);
QJsonObject clientRefresh(const Device& device);
QJsonObject hostRefreshSettings(bool mirrorConfirm, bool connectionWindow, bool isForeground);
QJsonObject hostRefreshMode(HostMode mode, const ClientIdentity& client);
QJsonObject disconnectClient(const ClientIdentity& client);
QJsonObject disconnectAll();

// "castType" of a screen cast of the given content; `extendScreenName` is the extended display's name.
QString castType(MirrorContentType contentType, const std::optional<MirrorContent>& current,
                 const QString& extendScreenName);
// `screenCastType` is used only for the "screen" category.
QJsonObject castRequest(const ClientIdentity& own, const QString& url, CastCategory category, bool isAutoReconnect,
                        const QString& screenCastType);
QJsonObject castRequestResponse(CastResponseAction action, const ClientIdentity& client);
// The own withdrawal: "castRequest"/"response" or "hostController"/"transfer" with "action" "cancel".
QJsonObject cancel(MessageType type, const QString& cmd, const ClientIdentity& own);

struct PlayMediaPartition {
    PlayMediaType mediaType = PlayMediaType::image;
    qint64 total = 0;
    qint64 index = 0;
    qint64 currentPartition = 1;
    qint64 totalPartition = 1;
    qint64 startTimeMs = 0;
    QJsonArray items;
};

QJsonObject playMediaList(const PlayMediaPartition& partition);
QJsonObject playMediaIndex(PlayMediaType mediaType, qint64 index);

} // namespace outgoing
} // namespace lc
