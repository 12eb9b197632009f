#include "app/capture/CameraStill.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/media/PictureScaler.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QUrl>

namespace lc {

namespace {

constexpr int kJpegQuality = 92;

QImage imageOf(const PixelBuffer& frame)
{
    if (!frame.isValid() || frame.width() <= 0 || frame.height() <= 0)
        return {};
    QImage image(frame.width(), frame.height(), QImage::Format_RGB32);
    PictureScaler scaler;
    if (!scaler.scaleToBGRX(frame, image.bits(), static_cast<int>(image.bytesPerLine()), frame.width(), frame.height()))
        return {};
    return image;
}

// A name no earlier still has: the time to the millisecond, and a count where two shots share it.
QString freshPath(const QString& folder, const QString& stem)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = QDir(folder).filePath(QStringLiteral("%1_%2.jpg").arg(stem, stamp));
    for (int count = 2; QFile::exists(path); ++count)
        path = QDir(folder).filePath(QStringLiteral("%1_%2-%3.jpg").arg(stem, stamp).arg(count));
    return path;
}

} // namespace

void CameraStill::request(Kind kind)
{
    (kind == Kind::screen ? screen_ : preview_) = true;
}

bool CameraStill::isRequested(Kind kind) const
{
    return kind == Kind::screen ? screen_.load() : preview_.load();
}

void CameraStill::serve(const PixelBuffer& frame)
{
    for (Kind kind : {Kind::screen, Kind::preview}) {
        if (!(kind == Kind::screen ? screen_ : preview_).exchange(false))
            continue;
        const QString path = write(frame, kind);
        if (!path.isEmpty())
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kImageSaved),
                                                     {{QString::fromLatin1(kImageURL), QUrl::fromLocalFile(path)}});
    }
}

void CameraStill::discard(const QString& path)
{
    if (path.isEmpty())
        return;
    if (QFile::remove(path))
        LC_LOG_INFO("[CameraStill] removed {}", path.toStdString());
    else if (QFile::exists(path))
        LC_LOG_WARN("[CameraStill] {} cannot be removed", path.toStdString());
}

QString CameraStill::write(const PixelBuffer& frame, Kind kind)
{
    const QImage image = imageOf(frame);
    if (image.isNull()) {
        LC_LOG_ERROR("[CameraStill] the camera picture cannot be drawn");
        return {};
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", kJpegQuality)) {
        LC_LOG_ERROR("[CameraStill] the camera picture cannot be encoded");
        return {};
    }
    const bool preview = kind == Kind::preview;
    const QString folder = preview ? AppFolders::data()
                                   : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QString error;
    if (folder.isEmpty() || !PrivateFiles::makeFolder(folder, &error)) {
        LC_LOG_ERROR("[CameraStill] no folder for the still: {}", error.toStdString());
        return {};
    }
    const QString path = freshPath(folder, preview ? QStringLiteral("preview") : QStringLiteral("Screen"));
    if (!PrivateFiles::writeAtomically(path, jpeg, preview ? FileAccess::OwnerOnly : FileAccess::UserDocument, &error)) {
        LC_LOG_ERROR("[CameraStill] the still is not written: {}", error.toStdString());
        return {};
    }
    LC_LOG_INFO("[CameraStill] wrote {}", path.toStdString());
    return path;
}

} // namespace lc
