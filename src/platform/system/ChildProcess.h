#pragma once

// Running a program as a child process: by absolute path, never through a shell, its standard output
// read whole while it runs (so a child that writes more than a pipe holds never blocks), and ended
// when it overruns its time limit.

#include "platform/foundation/Clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

struct ChildProcessResult {
    bool launched = false;
    // Why the program could not be started (the system's text), when it could not.
    QString launchError;
    // The time limit passed first and the child was ended.
    bool timedOut = false;
    // Set when the child exited by itself; exitSignal when a signal ended it.
    std::optional<int> exitCode;
    std::optional<int> exitSignal;
    QByteArray output;

    bool succeeded() const { return exitCode == 0 && !timedOut; }
};

class ChildProcess {
public:
    // How long an overrunning child gets after SIGTERM before SIGKILL.
    static constexpr Duration kTerminateGrace{2000};

    // Starts `program` with `arguments` in a process group of its own, its standard output on a pipe,
    // standard input and error shared with this program. Blocks until the child has ended. Past
    // `timeLimit` the whole group gets SIGTERM, then SIGKILL after kTerminateGrace, so helpers the
    // child started cannot keep the output open. Any thread.
    static ChildProcessResult run(const QString& program, const QStringList& arguments,
                                  std::optional<Duration> timeLimit);
};

} // namespace lc
