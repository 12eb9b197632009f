#pragma once

// How the camera socket writes values in its JSON messages. 64-bit numbers travel as decimal text, since
// JSON numbers are doubles.

#include "platform/cmio/CameraStatus.h"
#include "platform/cmio/ExtensionProperty.h"
#include "platform/cmio/ExtensionStream.h"
#include "platform/cmio/ImageBuffer.h"
#include "platform/cmio/SampleBuffer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <vector>

namespace lc::cmio::wire {

QJsonValue encode(const PropertyValue& value);
std::optional<PropertyValue> decodePropertyValue(const QJsonValue& json);

QJsonArray encode(const MediaTime& time);
std::optional<MediaTime> decodeTime(const QJsonValue& json);

QJsonArray encode(const PropertyAddress& address);
std::optional<PropertyAddress> decodeAddress(const QJsonValue& json);

QString encode(CameraStatus status);
CameraStatus decodeStatus(const QJsonValue& json);

QString encode(StreamDirection direction);
std::optional<StreamDirection> decodeDirection(const QJsonValue& json);

QJsonValue encodeUnsigned(std::uint64_t number);
std::optional<std::uint64_t> decodeUnsigned(const QJsonValue& json);

// The description of a frame: its block, picture layout and timing ("block", "blockSize", "width",
// "height", "format", "planes", "timing").
struct FrameHeader {
    std::uint64_t block = 0;
    std::uint64_t blockSize = 0;
    int width = 0;
    int height = 0;
    FourCharCode format = 0;
    std::vector<ImagePlane> planes;
    SampleTiming timing;
};
void encode(const FrameHeader& header, QJsonObject* message);
std::optional<FrameHeader> decodeFrameHeader(const QJsonObject& message);

QByteArray serialize(const QJsonObject& message);
std::optional<QJsonObject> parse(const QByteArray& bytes);

} // namespace lc::cmio::wire
