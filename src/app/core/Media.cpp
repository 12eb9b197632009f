#include "app/core/Media.h"

#include "app/core/JsonRecordReader.h"

namespace lc {

QString Media::identityKey() const
{
    if (url && !url->isEmpty())
        return *url;
    const QChar separator(u'|');
    return clientName.value_or(QString()) + separator + fileName.value_or(QString()) + separator
        + fileSize.value_or(QString()) + separator + thumbnail.value_or(QString());
}

std::optional<Media> Media::decode(const QJsonValue& element, QString* error)
{
    JsonRecordReader reader(element);
    Media media;
    media.url = reader.optionalString(kUrl);
    media.thumbnail = reader.optionalString(kThumbnail);
    media.fileName = reader.optionalShownString(kFileName);
    media.fileSize = reader.optionalShownString(kFileSize);
    media.clientName = reader.optionalShownString(kClientName);
    media.fileType = reader.optionalShownString(kFileType);
    return reader.result(std::move(media), error);
}

std::optional<QList<Media>> Media::decodeList(const QJsonValue& array, QString* error)
{
    return decodeRecordList<Media>(array, error);
}

} // namespace lc
