// The records the board sends in lists (shared media, clients, boards): a list decodes whole or not at all,
// a failed list leaves what was stored untouched, and a decoded client has every required field.

#include "FuzzSupport.h"

#include "app/core/BoardText.h"
#include "app/core/Device.h"
#include "app/core/JsonRecordReader.h"
#include "app/core/Media.h"
#include "app/core/Service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lc;

namespace {

void checkDevice(const QJsonValue& element, const Device& device)
{
    const QJsonObject object = element.toObject();
    LC_FUZZ_EXPECT(element.isObject(), QStringLiteral("a client from a non-object"));
    for (const char* key : {Device::kAnnotation, Device::kTouch, Device::kVisible})
        LC_FUZZ_EXPECT(object.value(QLatin1String(key)).isBool(), QString::fromLatin1(key));
    LC_FUZZ_EXPECT(object.value(QLatin1String(Device::kStatus)).toDouble() == rawValue(device.status),
                   QStringLiteral("status"));
    LC_FUZZ_EXPECT(device.annotation == object.value(QLatin1String(Device::kAnnotation)).toBool(), QStringLiteral("annotation"));
    if (device.display)
        LC_FUZZ_EXPECT(object.value(QLatin1String(Device::kDisplay)).toDouble() == double(*device.display), QStringLiteral("display"));
}

void checkMedia(const QJsonValue& element, const Media& media)
{
    const QJsonObject object = element.toObject();
    const std::optional<QString> fields[] = {media.url, media.thumbnail, media.fileName,
                                             media.fileSize, media.clientName, media.fileType};
    const char* keys[] = {Media::kUrl, Media::kThumbnail, Media::kFileName, Media::kFileSize, Media::kClientName, Media::kFileType};
    for (int i = 0; i < 6; ++i) {
        const QJsonValue value = object.value(QLatin1String(keys[i]));
        // Names, sizes and types are read as they are shown (BoardText); the addresses as they came.
        if (fields[i])
            LC_FUZZ_EXPECT((i < 2 ? value.toString() : boardText(value.toString())) == *fields[i], QString::fromLatin1(keys[i]));
        else
            LC_FUZZ_EXPECT(value.isUndefined() || value.isNull(), QString::fromLatin1(keys[i]));
    }
    media.identityKey();
}

void decodeElement(const QJsonValue& element)
{
    QString error;
    if (const auto device = Device::decode(element, &error))
        checkDevice(element, *device);
    else
        LC_FUZZ_EXPECT(!error.isEmpty(), QStringLiteral("a client failed without a reason"));
    if (const auto media = Media::decode(element, &error))
        checkMedia(element, *media);
    Service::decode(element, &error);
}

template <typename Record>
void decodeList(const QJsonValue& value)
{
    QList<Record> stored{Record{}};
    QString error;
    const bool replaced = replaceWithDecodedList(stored, value, &error);
    if (!replaced) {
        LC_FUZZ_EXPECT(stored.size() == 1, QStringLiteral("a failed list changed what was stored"));
        LC_FUZZ_EXPECT(!error.isEmpty(), QStringLiteral("a list failed without a reason"));
        return;
    }
    LC_FUZZ_EXPECT(value.isArray() && stored.size() == value.toArray().size(), QStringLiteral("list size"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                                &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return 0;
    if (document.isArray()) {
        const QJsonValue list(document.array());
        decodeList<Device>(list);
        decodeList<Media>(list);
        for (const QJsonValue& element : document.array())
            decodeElement(element);
        for (const QJsonValue& element : document.array())
            if (element.isObject())
                for (const QJsonValue& nested : element.toObject())
                    decodeList<Media>(nested);
    } else {
        decodeElement(document.object());
        for (const QJsonValue& nested : document.object())
            decodeList<Device>(nested);
    }
    return 0;
}
