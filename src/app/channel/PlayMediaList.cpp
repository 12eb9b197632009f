#include "app/channel/PlayMediaList.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace lc {
namespace {

constexpr const char* kUrlKey = "url";
constexpr const char* kMediaKey = "media";
constexpr const char* kFileNameKey = "fileName";
constexpr const char* kThumbnailKey = "thumbnail";
constexpr const char* kFileSizeKey = "fileSize";

QImage thumbnailSource(const PlayMediaList::Entry& entry, PlayMediaType mediaType, MediaRegistry& registry)
{
    if (mediaType == PlayMediaType::video)
        return registry.videoThumbnail(entry.localPath);
    QImageReader reader(entry.localPath);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

PlayMediaList::PlayMediaList(const QStringList& servedURLs, qint64 currentIndex, const MediaRegistry& registry)
    : index_(currentIndex)
{
    entries_.reserve(static_cast<std::size_t>(servedURLs.size()));
    for (const QString& servedURL : servedURLs)
        entries_.push_back({servedURL, registry.localPath(servedURL).value_or(QString())});
}

qint64 PlayMediaList::partitionCount() const
{
    return std::max<qint64>(1, (total() + kPartitionSize - 1) / kPartitionSize);
}

std::vector<PlayMediaList::Entry> PlayMediaList::partition(qint64 number) const
{
    const qint64 begin = std::clamp<qint64>((number - 1) * kPartitionSize, 0, total());
    const qint64 end = std::clamp<qint64>(number * kPartitionSize, begin, total());
    std::vector<Entry> withFiles;
    std::copy_if(entries_.begin() + begin, entries_.begin() + end, std::back_inserter(withFiles),
                 [](const Entry& entry) { return !entry.localPath.isEmpty(); });
    return withFiles;
}

QJsonObject PlayMediaList::item(const Entry& entry, PlayMediaType mediaType, MediaRegistry& registry,
                                const UrlProtector& protect)
{
    const QFileInfo file(entry.localPath);
    QString fileSize;
    if (file.exists())
        fileSize = formatFileSize(file.size());
    else
        std::fprintf(stdout, "playMedia: no size for a picked file\n");

    QString thumbnail;
    const QImage source = thumbnailSource(entry, mediaType, registry);
    if (!source.isNull())
        thumbnail = registry.addScreenshot(source.scaled(kThumbnailSide, kThumbnailSide, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation));

    return QJsonObject{
        {QString::fromLatin1(kUrlKey), protect ? protect(entry.servedURL) : entry.servedURL},
        {QString::fromLatin1(kMediaKey), rawValue(mediaType)},
        {QString::fromLatin1(kFileNameKey), file.fileName()},
        {QString::fromLatin1(kThumbnailKey), thumbnail},
        {QString::fromLatin1(kFileSizeKey), fileSize},
    };
}

QString PlayMediaList::formatFileSize(qint64 bytes, const QLocale& locale)
{
    constexpr double kKilo = 1000.0;
    const double value = static_cast<double>(std::max<qint64>(bytes, 0));
    if (value < kKilo * kKilo) {
        const double kilobytes = value == 0 ? 0 : std::max(1.0, std::round(value / kKilo));
        return locale.toString(kilobytes, 'f', 0) + QStringLiteral(" KB");
    }
    if (value < kKilo * kKilo * kKilo)
        return locale.toString(value / (kKilo * kKilo), 'f', 1) + QStringLiteral(" MB");
    return locale.toString(value / (kKilo * kKilo * kKilo), 'f', 2) + QStringLiteral(" GB");
}

} // namespace lc
