#include "app/update/InstallerFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <array>

namespace lc::InstallerFile {

namespace {

// Suffixes of two parts that name one kind of file.
constexpr std::array<const char*, 4> kDoubleSuffixes{".tar.gz", ".tar.xz", ".tar.zst", ".tar.bz2"};
constexpr int kMaximumSuffixLength = 12;

bool isPlainCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
        || c == QLatin1Char('_') || c == QLatin1Char('+');
}

QString plain(const QString& text)
{
    QString result;
    for (QChar c : text)
        result += isPlainCharacter(c) ? c : QLatin1Char('_');
    return result;
}

QString suffixOf(const QString& link)
{
    const QString last = QUrl(link).path().section(QLatin1Char('/'), -1);
    for (const char* twoParts : kDoubleSuffixes)
        if (last.endsWith(QLatin1String(twoParts), Qt::CaseInsensitive))
            return last.right(static_cast<qsizetype>(qstrlen(twoParts)));
    const QString suffix = QFileInfo(last).suffix();
    if (suffix.isEmpty() || suffix.size() > kMaximumSuffixLength || plain(suffix) != suffix
        || suffix.contains(QLatin1Char('.')))
        return QString();
    return QLatin1Char('.') + suffix;
}

} // namespace

QString fileName(const QString& versionName, const QString& link)
{
    QString version = plain(versionName.left(kMaximumVersionNameLength));
    // No ".." or hidden-file forms out of dots.
    while (version.contains(QLatin1String("..")))
        version.replace(QLatin1String(".."), QLatin1String("_"));
    return QStringLiteral("Lumacaster2_") + version + plain(suffixOf(link));
}

std::optional<QString> destination(const QString& folder, const QString& versionName, const QString& link)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString name = fileName(versionName, link);
    const QDir directory(folder);
    const QString path = QDir::cleanPath(directory.absoluteFilePath(name));
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(directory.absolutePath()))
        return std::nullopt;
    return path;
}

QString downloadsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

} // namespace lc::InstallerFile
