#include "app/mediaserver/DlnaMediaManager.h"

#include "app/channel/MediaURLProtection.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/mediaserver/VideoThumbnail.h"
#include "app/mediaserver/WebServer.h"
#include "platform/foundation/MainQueue.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace lc {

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
    const QImage frame = firstVideoFrame(path);
    return frame.isNull() ? ImageAsset::image(QStringLiteral("film_play")) : frame;
}

void DlnaMediaManager::removeAllMedia()
{
    std::lock_guard guard(lock_);
    mediaList_.clear();
    imageList_.clear();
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

int DlnaMediaManager::servedCount() const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(mediaList_.size() + imageList_.size());
}

} // namespace lc
