#include "app/sharedmedia/DownloadFiles.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRandomGenerator>

namespace lc::downloadfiles {

namespace {

// Enough numbered names for any folder a person keeps; past it the download fails rather than loop.
constexpr int kMaxAttempts = 10000;

} // namespace

QString downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        LC_LOG_ERROR("[DownloadManager] there is no Downloads folder");
        return {};
    }
    return folder;
}

std::optional<QString> safeFileName(const std::optional<QString>& fileName)
{
    if (!fileName)
        return std::nullopt;
    const QString name = fileName->section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

QString numberedName(const QString& fileName, int attempt)
{
    if (attempt <= 0)
        return fileName;
    // The number goes before the extension, so that the file still opens with the same program; a name
    // that only begins with a dot (".profile") has no extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(attempt);
    if (dot <= 0)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

std::unique_ptr<QFile> createPartialFile(const QString& folder)
{
    // Named by the program rather than by the board, so that a long or odd name cannot stop it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".lumacaster2-download-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        auto file = std::make_unique<QFile>(QDir(folder).filePath(name));
        if (PrivateFiles::createNew(*file, FileAccess::UserDocument))
            return file;
    }
    LC_LOG_ERROR("[DownloadManager] no file can be made in {}", folder);
    return nullptr;
}

std::optional<QString> moveToFreeName(QFile& file, const QString& wanted)
{
    const QFileInfo info(wanted);
    const QDir folder = info.dir();
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const QString path = folder.filePath(numberedName(info.fileName(), attempt));
        // QFile::rename never replaces: on Linux it renames with RENAME_NOREPLACE (or link and unlink),
        // so a name taken meanwhile by someone else fails here instead of being overwritten.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (file.rename(path))
            return path;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            LC_LOG_ERROR("[DownloadManager] the download could not be saved as {}: {}", path, file.errorString());
            return std::nullopt;
        }
    }
    LC_LOG_ERROR("[DownloadManager] no free name for {}", wanted);
    return std::nullopt;
}

} // namespace lc::downloadfiles
