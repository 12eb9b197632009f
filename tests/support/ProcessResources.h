#pragma once

// What this process holds right now, to compare before and after a scenario: its threads (less the log's
// flush thread, which lives as long as the process once it has written a line), its open file descriptors
// (sockets among them) and its resident memory.

#include <QString>
#include <QtGlobal>

namespace lc::test {

struct ProcessResources {
    int threads = 0;
    int descriptors = 0;
    qint64 residentBytes = 0;

    static ProcessResources now();
    // The resident memory of another process (0 when it is gone).
    static qint64 residentBytesOf(qint64 pid);
    // What the descriptors point to and what the threads are called, for the message of a failed count.
    static QString describe();
    // Threads of this process that carry `name` (as the system shows it: at most 15 characters) and have not
    // begun to end: a thread that was waited for is past the start of its exit, though the system may list
    // it a moment longer; one that was only let go may still be running.
    static int runningThreadsNamed(const QString& name);
    // Descriptors of this process that are TCP connections to `port` on another side.
    static int connectionsTo(quint16 port);
};

} // namespace lc::test
