#include "ProcessResources.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <unistd.h>

namespace lc::test {

namespace {

// The log's flush thread starts with the process's first logger and lives as long as the process: a
// scenario that makes that logger leaves nothing behind (a second such thread would count).
const QString kLogFlushThread = QStringLiteral("log flush");

int entriesIn(const QString& folder)
{
    return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Every thread of this process by its name.
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(entry) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

// Whether the thread `task` of this process has begun its exit (the kernel's PF_EXITING, set as the thread
// starts to end and before anyone waiting for it is woken) or is gone.
bool isEnding(const QString& task)
{
    constexpr qulonglong kExiting = 0x4;
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // pid (comm) state ppid pgrp session tty_nr tpgid flags ...; the name may hold spaces and brackets.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() < 7 || fields[0] == "Z" || fields[0] == "X" || (fields[6].toULongLong() & kExiting) != 0;
}

} // namespace

ProcessResources ProcessResources::now()
{
    ProcessResources resources;
    const QStringList threads = threadNames();
    resources.threads = static_cast<int>(threads.size()) - (threads.contains(kLogFlushThread) ? 1 : 0);
    // The listing itself holds one descriptor on the folder while it runs.
    resources.descriptors = entriesIn(QStringLiteral("/proc/self/fd")) - 1;
    resources.residentBytes = residentBytesOf(getpid());
    return resources;
}

int ProcessResources::runningThreadsNamed(const QString& name)
{
    int running = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(entry) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()) == name.left(15) && !isEnding(entry))
            ++running;
    }
    return running;
}

int ProcessResources::connectionsTo(quint16 port)
{
    // The system's tables name each connection's socket by its inode; this process's descriptors link to it.
    QSet<QString> inodes;
    for (const QString& table : {QStringLiteral("/proc/self/net/tcp"), QStringLiteral("/proc/self/net/tcp6")}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() > 9 && fields[2].section(QLatin1Char(':'), 1).toUInt(nullptr, 16) == port)
                inodes.insert(fields[9]);
        }
    }
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        // Qt reads the link as a path in the folder: ".../fd/socket:[inode]".
        const QString target = QFile::symLinkTarget(descriptors.filePath(entry));
        const qsizetype at = target.indexOf(QLatin1String("socket:["));
        if (at >= 0 && target.endsWith(QLatin1Char(']')) && inodes.contains(target.mid(at + 8).chopped(1)))
            ++count;
    }
    return count;
}

qint64 ProcessResources::residentBytesOf(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

QString ProcessResources::describe()
{
    QStringList parts;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        parts << entry + QLatin1Char('=') + QFile::symLinkTarget(descriptors.filePath(entry));
    for (const QString& name : threadNames())
        parts << QStringLiteral("thread \"%1\"").arg(name);
    return parts.join(QLatin1Char(' '));
}

} // namespace lc::test
