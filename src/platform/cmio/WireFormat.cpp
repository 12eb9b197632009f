#include "platform/cmio/WireFormat.h"

#include <QJsonDocument>

#include <array>
#include <cmath>

namespace lc::cmio::wire {
namespace {

std::optional<std::int64_t> decodeSigned(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    bool ok = false;
    const qlonglong number = json.toString().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

std::optional<int> decodeInt(const QJsonValue& json, int minimum, int maximum)
{
    if (!json.isDouble())
        return std::nullopt;
    const double number = json.toDouble();
    if (number != std::floor(number) || number < minimum || number > maximum)
        return std::nullopt;
    return static_cast<int>(number);
}

constexpr std::array<std::pair<CameraStatus, const char*>, 10> statusNames{{
    {CameraStatus::ok, "ok"},
    {CameraStatus::badObject, "badObject"},
    {CameraStatus::unknownProperty, "unknownProperty"},
    {CameraStatus::noValue, "noValue"},
    {CameraStatus::notSettable, "notSettable"},
    {CameraStatus::refused, "refused"},
    {CameraStatus::notPermitted, "notPermitted"},
    {CameraStatus::notRunning, "notRunning"},
    {CameraStatus::unsupported, "unsupported"},
    {CameraStatus::timedOut, "timedOut"},
}};

} // namespace

QJsonValue encode(const PropertyValue& value)
{
    struct Encode {
        QJsonValue operator()(std::monostate) const { return QJsonObject{{"type", "none"}}; }
        QJsonValue operator()(std::int64_t number) const
        {
            return QJsonObject{{"type", "int"}, {"value", QString::number(number)}};
        }
        QJsonValue operator()(double number) const { return QJsonObject{{"type", "double"}, {"value", number}}; }
        QJsonValue operator()(const std::string& text) const
        {
            return QJsonObject{{"type", "string"}, {"value", QString::fromStdString(text)}};
        }
        QJsonValue operator()(const MediaTime& time) const { return QJsonObject{{"type", "time"}, {"value", encode(time)}}; }
    };
    return std::visit(Encode{}, value);
}

std::optional<PropertyValue> decodePropertyValue(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    const QString type = object.value("type").toString();
    const QJsonValue value = object.value("value");
    if (type == "none")
        return PropertyValue{};
    if (type == "int") {
        if (const auto number = decodeSigned(value))
            return PropertyValue{*number};
        return std::nullopt;
    }
    if (type == "double" && value.isDouble())
        return PropertyValue{value.toDouble()};
    if (type == "string" && value.isString())
        return PropertyValue{value.toString().toStdString()};
    if (type == "time") {
        if (const auto time = decodeTime(value))
            return PropertyValue{*time};
    }
    return std::nullopt;
}

QJsonArray encode(const MediaTime& time)
{
    return QJsonArray{QString::number(time.value), time.timescale, time.valid};
}

std::optional<MediaTime> decodeTime(const QJsonValue& json)
{
    const QJsonArray parts = json.toArray();
    if (parts.size() != 3 || !parts[2].isBool())
        return std::nullopt;
    const auto value = decodeSigned(parts[0]);
    const auto timescale = decodeInt(parts[1], INT32_MIN, INT32_MAX);
    if (!value || !timescale)
        return std::nullopt;
    return MediaTime{*value, *timescale, parts[2].toBool()};
}

QJsonArray encode(const PropertyAddress& address)
{
    return QJsonArray{QString::number(address.selector), QString::number(address.scope), QString::number(address.element)};
}

std::optional<PropertyAddress> decodeAddress(const QJsonValue& json)
{
    const QJsonArray parts = json.toArray();
    if (parts.size() != 3)
        return std::nullopt;
    std::array<std::uint64_t, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        const auto number = decodeUnsigned(parts[i]);
        if (!number || *number > UINT32_MAX)
            return std::nullopt;
        numbers[static_cast<std::size_t>(i)] = *number;
    }
    return PropertyAddress{static_cast<FourCharCode>(numbers[0]), static_cast<FourCharCode>(numbers[1]),
        static_cast<std::uint32_t>(numbers[2])};
}

QString encode(CameraStatus status)
{
    for (const auto& [value, name] : statusNames)
        if (value == status)
            return QString::fromLatin1(name);
    return QStringLiteral("refused");
}

CameraStatus decodeStatus(const QJsonValue& json)
{
    const QString text = json.toString();
    for (const auto& [value, name] : statusNames)
        if (text == QLatin1String(name))
            return value;
    return CameraStatus::refused;
}

QString encode(StreamDirection direction)
{
    return direction == StreamDirection::sink ? QStringLiteral("sink") : QStringLiteral("source");
}

std::optional<StreamDirection> decodeDirection(const QJsonValue& json)
{
    if (json.toString() == QLatin1String("sink"))
        return StreamDirection::sink;
    if (json.toString() == QLatin1String("source"))
        return StreamDirection::source;
    return std::nullopt;
}

QJsonValue encodeUnsigned(std::uint64_t number)
{
    return QString::number(number);
}

std::optional<std::uint64_t> decodeUnsigned(const QJsonValue& json)
{
    if (!json.isString())
        return std::nullopt;
    bool ok = false;
    const qulonglong number = json.toString().toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(number) : std::nullopt;
}

void encode(const FrameHeader& header, QJsonObject* message)
{
    QJsonArray planes;
    for (const auto& plane : header.planes)
        planes.append(QJsonArray{encodeUnsigned(plane.offset), plane.bytesPerRow, plane.height});
    message->insert("block", encodeUnsigned(header.block));
    message->insert("blockSize", encodeUnsigned(header.blockSize));
    message->insert("width", header.width);
    message->insert("height", header.height);
    message->insert("format", encodeUnsigned(header.format));
    message->insert("planes", planes);
    message->insert("timing", QJsonArray{encode(header.timing.duration), encode(header.timing.presentationTimeStamp),
        encode(header.timing.decodeTimeStamp)});
}

std::optional<FrameHeader> decodeFrameHeader(const QJsonObject& message)
{
    FrameHeader header;
    const auto block = decodeUnsigned(message.value("block"));
    const auto blockSize = decodeUnsigned(message.value("blockSize"));
    const auto width = decodeInt(message.value("width"), 1, 16384);
    const auto height = decodeInt(message.value("height"), 1, 16384);
    const auto format = decodeUnsigned(message.value("format"));
    if (!block || !blockSize || !width || !height || !format || *format > UINT32_MAX)
        return std::nullopt;
    header.block = *block;
    header.blockSize = *blockSize;
    header.width = *width;
    header.height = *height;
    header.format = static_cast<FourCharCode>(*format);
    const QJsonArray planes = message.value("planes").toArray();
    if (planes.isEmpty() || planes.size() > 3)
        return std::nullopt;
    for (const auto& entry : planes) {
        const QJsonArray plane = entry.toArray();
        if (plane.size() != 3)
            return std::nullopt;
        const auto offset = decodeUnsigned(plane[0]);
        const auto bytesPerRow = decodeInt(plane[1], 1, 16384 * 16);
        const auto rows = decodeInt(plane[2], 1, 16384);
        if (!offset || !bytesPerRow || !rows)
            return std::nullopt;
        header.planes.push_back({static_cast<std::size_t>(*offset), *bytesPerRow, *rows});
    }
    const QJsonArray timing = message.value("timing").toArray();
    if (timing.size() != 3)
        return std::nullopt;
    const auto duration = decodeTime(timing[0]);
    const auto presentation = decodeTime(timing[1]);
    const auto decode = decodeTime(timing[2]);
    if (!duration || !presentation || !decode)
        return std::nullopt;
    header.timing = {*duration, *presentation, *decode};
    return header;
}

QByteArray serialize(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace lc::cmio::wire
