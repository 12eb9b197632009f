#include "platform/system/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace lc {
namespace {

constexpr const char* kGroup = "[Desktop Entry]";
constexpr const char* kSuffix = ".desktop";

QString environmentOr(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// The escapes a desktop-file string value may hold: \s \n \t \r \\.
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += c; out += next; break;
        }
    }
    return out;
}

// Files in the wild write 1 for true now and then; both count.
bool isTrue(const QString& value)
{
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// Locale forms to try, best first: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QStringList localeCandidates(QString locale)
{
    const qsizetype dot = locale.indexOf('.');
    if (dot >= 0) {
        const qsizetype at = locale.indexOf('@', dot);
        locale = locale.left(dot) + (at >= 0 ? locale.mid(at) : QString());
    }
    QString modifier;
    if (const qsizetype at = locale.indexOf('@'); at >= 0) {
        modifier = locale.mid(at);
        locale.truncate(at);
    }
    QString language = locale;
    QString country;
    if (const qsizetype underscore = locale.indexOf('_'); underscore >= 0) {
        language = locale.left(underscore);
        country = locale.mid(underscore);
    }
    QStringList candidates;
    auto add = [&candidates](const QString& form) {
        if (!form.isEmpty() && !candidates.contains(form))
            candidates << form;
    };
    if (!country.isEmpty() && !modifier.isEmpty())
        add(language + country + modifier);
    if (!country.isEmpty())
        add(language + country);
    if (!modifier.isEmpty())
        add(language + modifier);
    add(language);
    return candidates;
}

QString localized(const QHash<QString, QString>& keys, const QString& key, const QStringList& locales)
{
    for (const QString& locale : locales) {
        const auto it = keys.constFind(key + '[' + locale + ']');
        if (it != keys.cend())
            return *it;
    }
    return keys.value(key);
}

} // namespace

QStringList DesktopEntries::applicationDirectories()
{
    QStringList directories;
    directories << environmentOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))
                       + QStringLiteral("/applications");
    const QString dataDirs = environmentOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share/:/usr/share/"));
    for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        const QString applications = QDir::cleanPath(dir + QStringLiteral("/applications"));
        if (!directories.contains(applications))
            directories << applications;
    }
    return directories;
}

std::optional<DesktopEntry> DesktopEntries::read(const QString& path, const QString& id, const QString& locale)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QHash<QString, QString> keys;
    bool inGroup = false;
    bool sawGroup = false;
    bool hasEntryGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Only the first group may be the entry's own; later ones are actions and extensions.
            inGroup = !sawGroup && line == QLatin1String(kGroup);
            hasEntryGroup = hasEntryGroup || inGroup;
            sawGroup = true;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!hasEntryGroup)
        return std::nullopt;

    const QStringList locales = localeCandidates(locale.isEmpty() ? QLocale::system().name() : locale);
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    entry.type = keys.value(QStringLiteral("Type"));
    entry.name = unescape(localized(keys, QStringLiteral("Name"), locales));
    entry.genericName = unescape(localized(keys, QStringLiteral("GenericName"), locales));
    entry.icon = unescape(localized(keys, QStringLiteral("Icon"), locales));
    entry.exec = keys.value(QStringLiteral("Exec"));
    entry.noDisplay = isTrue(keys.value(QStringLiteral("NoDisplay")));
    entry.hidden = isTrue(keys.value(QStringLiteral("Hidden")));
    return entry;
}

QString DesktopEntries::desktopId(const QString& directory, const QString& path)
{
    const QString base = QDir::cleanPath(directory) + '/';
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(base) || !clean.endsWith(QLatin1String(kSuffix)))
        return {};
    QString relative = clean.mid(base.size());
    relative.replace('/', '-');
    return relative;
}

std::optional<DesktopEntry> DesktopEntries::find(const QString& desktopId, const QStringList& directories)
{
    if (!desktopId.endsWith(QLatin1String(kSuffix)) || desktopId.contains('/'))
        return std::nullopt;
    for (const QString& directory : directories) {
        QString path = directory + '/' + desktopId;
        if (!QFileInfo(path).isFile()) {
            // "vendor-editor.desktop" may also be editor.desktop in a "vendor" subfolder.
            path.clear();
            if (desktopId.contains('-')) {
                QDirIterator files(directory, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
                while (files.hasNext() && path.isEmpty()) {
                    const QString candidate = files.next();
                    if (DesktopEntries::desktopId(directory, candidate) == desktopId)
                        path = candidate;
                }
            }
        }
        if (path.isEmpty())
            continue;
        std::optional<DesktopEntry> entry = read(path, desktopId);
        if (!entry)
            continue;
        if (entry->hidden)
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

QList<DesktopEntry> DesktopEntries::all(const QStringList& directories)
{
    QList<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& directory : directories) {
        QStringList paths;
        QDirIterator files(directory, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths << files.next();
        std::sort(paths.begin(), paths.end());
        for (const QString& path : std::as_const(paths)) {
            const QString id = desktopId(directory, path);
            if (id.isEmpty() || seen.contains(id))
                continue;
            std::optional<DesktopEntry> entry = read(path, id);
            if (!entry)
                continue;
            seen.insert(id);
            if (!entry->hidden)
                entries << *entry;
        }
    }
    return entries;
}

} // namespace lc
