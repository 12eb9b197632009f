#include "platform/capture/DesktopFileIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

namespace lc {
namespace {

QStringList applicationFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

WindowDesktopEntry readEntry(const QString& path, const QString& id)
{
    WindowDesktopEntry entry;
    entry.id = id;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("Exec"))
            entry.executable = QFileInfo(value.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty)).fileName();
    }
    return entry;
}

} // namespace

void DesktopFileIndex::load()
{
    entries_.clear();
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(folder).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            entries_.push_back(readEntry(path, id));
        }
    }
}

const WindowDesktopEntry* DesktopFileIndex::match(const QString& windowClass, const QString& windowInstance,
                                                  const QString& executable, const QStringList& applicationIds) const
{
    auto same = [](const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; };
    auto baseId = [](const QString& id) { return id.chopped(8); }; // without ".desktop"
    for (QString appId : applicationIds) {
        if (appId.endsWith(QLatin1String(".desktop")))
            appId.chop(8);
        for (const WindowDesktopEntry& e : entries_)
            if (same(baseId(e.id), appId))
                return &e;
    }
    for (const WindowDesktopEntry& e : entries_)
        if (same(e.startupWMClass, windowClass) || same(e.startupWMClass, windowInstance))
            return &e;
    for (const WindowDesktopEntry& e : entries_) {
        const QString base = baseId(e.id);
        if (same(base, windowClass) || same(base, windowInstance) ||
            (!windowClass.isEmpty() && base.endsWith(QLatin1Char('.') + windowClass, Qt::CaseInsensitive)))
            return &e;
    }
    for (const WindowDesktopEntry& e : entries_)
        if (same(e.executable, executable) || same(e.executable, windowInstance))
            return &e;
    return nullptr;
}

} // namespace lc
