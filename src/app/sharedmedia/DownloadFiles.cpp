#include "app/sharedmedia/DownloadFiles.h"

#include "app/core/BoardText.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace lc::downloadfiles {

namespace {

// Enough numbered names for any folder a person keeps; past it the download fails rather than loop.
constexpr int kMaxAttempts = 10000;
// The longest file name Linux file systems take, in bytes, less room for a number (" (9999)") when the
// name is taken.
constexpr qsizetype kMaxNameBytes = 255 - 7;
// An extension longer than this is part of the name rather than a kind of file.
constexpr qsizetype kMaxExtension = 16;

// `name` cut in its stem until it fits the file system; the extension stays.
QString fittingName(const QString& name)
{
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= kMaxExtension ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    const QString ellipsis(QChar(0x2026));
    while (!stem.isEmpty() && (stem + ellipsis + extension).toUtf8().size() > kMaxNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + ellipsis + extension;
}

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
    QString name = withoutControlCharacters(fileName->section(QLatin1Char('/'), -1));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        return std::nullopt;
    return fittingName(name);
}

std::optional<qint64> advertisedBytes(const std::optional<QString>& fileSize)
{
    if (!fileSize)
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,15}(?:[.,]\d{1,15})*)\s*([A-Za-z]*)\s*$)"));
    const QRegularExpressionMatch match = form.match(*fileSize);
    if (!match.hasMatch())
        return std::nullopt;
    QString number = match.captured(1);
    // "1,234,567" and "1.234" with groups of three may be thousands: the larger reading is taken.
    static const QRegularExpression grouped(QStringLiteral(R"(^\d{1,3}(?:[.,]\d{3})+$)"));
    int decimals = 0;
    if (grouped.match(number).hasMatch()) {
        number.remove(QLatin1Char('.')).remove(QLatin1Char(','));
    } else {
        const qsizetype separator = number.indexOf(QRegularExpression(QStringLiteral("[.,]")));
        if (separator >= 0) {
            if (number.indexOf(QRegularExpression(QStringLiteral("[.,]")), separator + 1) >= 0)
                return std::nullopt;
            decimals = static_cast<int>(number.size() - separator - 1);
            number[separator] = QLatin1Char('.');
        }
    }
    const QString unit = match.captured(2).toLower();
    int power = -1;
    if (unit.isEmpty() || unit == QLatin1String("b") || unit == QLatin1String("byte") || unit == QLatin1String("bytes"))
        power = 0;
    const char* const prefixes = "kmgtp";
    for (int index = 0; power < 0 && index < 5; ++index) {
        const QString prefix{QLatin1Char(prefixes[index])};
        if (unit == prefix || unit == prefix + QLatin1String("b") || unit == prefix + QLatin1String("ib"))
            power = index + 1;
    }
    if (power < 0)
        return std::nullopt;
    const double value = number.toDouble() + 0.5 * std::pow(10.0, -decimals);
    const double bytes = std::ceil(value * std::pow(1024.0, power));
    // Past what a file system holds, the number means nothing: no limit comes from it.
    if (!(bytes < 1e18))
        return std::nullopt;
    return static_cast<qint64>(bytes);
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
