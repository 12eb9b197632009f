#include "app/core/Device.h"

#include "app/core/JsonRecordReader.h"

namespace lc {

std::optional<MainControlStatus> mainControlStatusFromRaw(qint64 raw)
{
    if (raw < rawValue(MainControlStatus::mirrorUp) || raw > rawValue(MainControlStatus::webcasting))
        return std::nullopt;
    return static_cast<MainControlStatus>(raw);
}

MainControlTab tabForStatus(MainControlStatus status)
{
    switch (status) {
    case MainControlStatus::mirrorDown: return MainControlTab::mirrorDown;
    case MainControlStatus::connected: return MainControlTab::connected;
    default: return MainControlTab::mirrorUp;
    }
}

bool isCastingStatus(MainControlStatus status)
{
    return tabForStatus(status) == MainControlTab::mirrorUp;
}

QString groupIconName(MainControlStatus status)
{
    switch (status) {
    case MainControlStatus::mirrorUp: return QStringLiteral("admin_list_for_screen");
    case MainControlStatus::txButton: return QStringLiteral("admin_list_tx_button");
    case MainControlStatus::airplay: return QStringLiteral("admin_list_airplay");
    case MainControlStatus::miracast: return QStringLiteral("list_admin_miracast");
    case MainControlStatus::chromecast: return QStringLiteral("admin_list_chromecast");
    case MainControlStatus::mirrorDown: return QStringLiteral("admin_list_for_iphone");
    case MainControlStatus::connected: return QStringLiteral("admin_list_for_connect");
    case MainControlStatus::webcasting: return QStringLiteral("control_windows_icon_web_casting");
    }
    return {};
}

std::optional<Device> Device::decode(const QJsonValue& element, QString* error)
{
    JsonRecordReader reader(element);
    return decode(reader, error);
}

std::optional<Device> Device::decode(RecordReader& reader, QString* error)
{
    Device device;
    device.name = reader.optionalShownString(kName);
    device.ip = reader.optionalShownString(kIp);
    device.uid = reader.optionalString(kUid);
    const qint64 status = reader.requiredInteger(kStatus);
    if (!reader.failed()) {
        if (const auto known = mainControlStatusFromRaw(status))
            device.status = *known;
        else
            reader.fail(QStringLiteral("dataCorrupted: \"status\" %1 is not a client status").arg(status));
    }
    device.annotation = reader.requiredBool(kAnnotation);
    device.touch = reader.requiredBool(kTouch);
    device.visible = reader.requiredBool(kVisible);
    device.previewURL = reader.optionalString(kPreviewURL);
    device.category = reader.optionalString(kCategory);
    device.isRemoteUser = reader.optionalBool(kIsRemoteUser);
    device.display = reader.optionalInteger(kDisplay);
    return reader.result(std::move(device), error);
}

std::optional<QList<Device>> Device::decodeList(const QJsonValue& array, QString* error)
{
    return decodeRecordList<Device>(array, error);
}

bool isOwnDevice(const Device& device, const QString& sessionIdentifier, const QString& clientIP)
{
    if (device.uid)
        return *device.uid == sessionIdentifier;
    return device.ip && *device.ip == clientIP;
}

} // namespace lc
