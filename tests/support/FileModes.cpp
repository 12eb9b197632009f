#include "FileModes.h"

#include <QDirIterator>
#include <QFile>

namespace lc::test {

int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

std::map<QString, TreeEntry> treeModes(const QString& root)
{
    std::map<QString, TreeEntry> entries;
    const auto add = [&entries](const QString& path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return;
        entries[path] = {S_ISDIR(info.st_mode), S_ISLNK(info.st_mode), static_cast<int>(info.st_mode & 07777)};
    };
    add(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        add(it.next());
    return entries;
}

QString octal(int mode)
{
    return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
}

} // namespace lc::test
