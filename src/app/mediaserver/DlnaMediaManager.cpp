#include "app/mediaserver/DlnaMediaManager.h"

#include "app/channel/MediaURLProtection.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/mediaserver/WebServer.h"
#include "platform/foundation/MainQueue.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QUrl>

namespace lc {
namespace {

constexpr int kPickedPictureQuality = -1; // the encoder's default
constexpr int kScreenshotQuality = 80;

std::shared_ptr<const std::string> jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG", quality))
        return nullptr;
    return std::make_shared<const std::string>(bytes.toStdString());
}

} // namespace

// One registration's JPEG: the first request encodes it, requests meanwhile wait for that one.
struct DlnaMediaManager::PreparedJpeg {
    std::mutex lock;
    bool tried = false;
    std::shared_ptr<const std::string> bytes;
};

DlnaMediaManager& DlnaMediaManager::shared()
{
    static DlnaMediaManager manager;
    return manager;
}

QString DlnaMediaManager::serverURL() const
{
    // The server logs its URL when it starts; this is asked once per served file.
    return WebServer::shared().url();
}

QString DlnaMediaManager::randomName()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString name;
    for (const quint32 word : words)
        name += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return name;
}

QString DlnaMediaManager::addMedia(const QString& path, const QString& type)
{
    const QString folder = type == QLatin1String("image") ? QStringLiteral("images/") : QStringLiteral("videos/");
    const QString relative = folder + randomName() + QLatin1Char('.') + QFileInfo(path).suffix();
    const QString name = serverURL() + relative;
    std::lock_guard guard(lock_);
    mediaList_.insert(QLatin1Char('/') + relative, path);
    return name;
}

QString DlnaMediaManager::addScreenshot(const QImage& image)
{
    if (MainQueue::isCurrent())
        compatCode_ = HomeManger::shared().compatCode;
    const QString base = serverURL();
    if (base.isEmpty() || image.isNull())
        return {};
    const QString text = base + QStringLiteral("screenshot/") + randomName() + QStringLiteral(".jpg");
    const QUrl url(text);
    if (!url.isValid())
        return {};
    {
        std::lock_guard guard(lock_);
        imageList_.insert(url.path(), image);
    }
    return encryptURL(text, compatCode_);
}

std::optional<QString> DlnaMediaManager::localPath(const QString& servedURL) const
{
    return filePathForRequest(QUrl(servedURL).path());
}

QImage DlnaMediaManager::videoThumbnail(const QString& path)
{
    const QImage frame = videoPreview(path).firstFrame;
    return frame.isNull() ? ImageAsset::image(QStringLiteral("film_play")) : frame;
}

std::optional<double> DlnaMediaManager::videoLengthMs(const QString& path)
{
    return videoPreview(path).lengthMs;
}

VideoPreview DlnaMediaManager::videoPreview(const QString& path)
{
    const QFileInfo file(path);
    Thumbnail thumbnail{file.size(), file.lastModified(), {}};
    bool known = false;
    {
        std::lock_guard guard(lock_);
        const auto found = thumbnails_.constFind(path);
        known = found != thumbnails_.constEnd() && file.exists() && found->size == thumbnail.size
                && found->modified == thumbnail.modified;
        if (known)
            thumbnail.preview = found->preview;
    }
    if (!known) {
        thumbnail.preview = readVideoPreview(path);
        if (file.exists()) {
            std::lock_guard guard(lock_);
            thumbnails_.insert(path, thumbnail);
        }
    }
    return thumbnail.preview;
}

void DlnaMediaManager::removeAllMedia()
{
    std::lock_guard guard(lock_);
    // A second call (the pickers clear the registry before they register a new choice) keeps what the
    // first one withdrew.
    if (!mediaList_.isEmpty())
        withdrawn_ = std::move(mediaList_);
    mediaList_.clear();
    imageList_.clear();
    jpegs_.clear();
    thumbnails_.clear();
}

int DlnaMediaManager::restoreMedia(const QStringList& servedNames)
{
    std::lock_guard guard(lock_);
    int restored = 0;
    for (const QString& name : servedNames) {
        const QString requestPath = QUrl(name).path();
        const auto found = withdrawn_.constFind(requestPath);
        if (found == withdrawn_.constEnd() || mediaList_.contains(requestPath))
            continue;
        mediaList_.insert(requestPath, *found);
        ++restored;
    }
    return restored;
}

std::optional<QString> DlnaMediaManager::filePathForRequest(const QString& requestPath) const
{
    std::lock_guard guard(lock_);
    const auto found = mediaList_.constFind(requestPath);
    if (found == mediaList_.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QImage> DlnaMediaManager::pictureForRequest(const QString& requestPath) const
{
    std::lock_guard guard(lock_);
    const auto found = imageList_.constFind(requestPath);
    if (found == imageList_.constEnd())
        return std::nullopt;
    return *found;
}

std::shared_ptr<const std::string> DlnaMediaManager::jpegForRequest(const QString& requestPath)
{
    std::shared_ptr<PreparedJpeg> prepared;
    std::optional<QString> file;
    std::optional<QImage> picture;
    {
        std::lock_guard guard(lock_);
        if (const auto found = mediaList_.constFind(requestPath); found != mediaList_.constEnd())
            file = *found;
        else if (const auto made = imageList_.constFind(requestPath); made != imageList_.constEnd())
            picture = *made;
        else
            return nullptr;
        std::shared_ptr<PreparedJpeg>& slot = jpegs_[requestPath];
        if (!slot)
            slot = std::make_shared<PreparedJpeg>();
        prepared = slot;
    }
    std::lock_guard guard(prepared->lock);
    if (!prepared->tried) {
        prepared->tried = true;
        if (file) {
            QImageReader reader(*file);
            reader.setAutoTransform(true);
            prepared->bytes = jpeg(reader.read(), kPickedPictureQuality);
        } else {
            prepared->bytes = jpeg(*picture, kScreenshotQuality);
        }
    }
    return prepared->bytes;
}

int DlnaMediaManager::servedCount() const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(mediaList_.size() + imageList_.size());
}

} // namespace lc
