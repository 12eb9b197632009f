#pragma once

// Small helpers shared by the test programs.

#include "platform/foundation/Clock.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QProcess;

namespace spdlog {
class logger;
}

namespace lc::test {

// Processes Qt events until `condition` holds or `timeoutMs` passes; returns the condition's last value.
// The wait ends as soon as the condition holds: the limit only ends a wait for what will not come, and
// leaves room for a machine that other work keeps busy (or valgrind).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);
// Processes Qt events for `ms` milliseconds.
void pump(int ms = 0);
// Runs everything already queued on the main thread, the layouts and repaints that were asked for among
// it: returns once a marker queued last has run.
bool settle();
// Waits for a started `process` to end, at most `timeoutMs`, processing Qt events meanwhile: the test's own
// peers (a fake board answering the program's heartbeat) go on answering while a tool runs. True when it
// ended by itself within the time.
bool waitForProcess(QProcess& process, int timeoutMs);

// Writes `contents` to `name` inside `dir` and returns the path; a failure to open fails the test.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents);

// The entries of a ZIP archive as Python's zipfile reads them: [name, compression method, text], in
// archive order. A damaged archive fails the test.
QJsonArray zipEntries(const QString& archive);

// Installs a ManualClock as Clock::shared() for the lifetime of the object.
class ManualClockScope {
public:
    ManualClockScope() { Clock::setShared(&clock); }
    ~ManualClockScope() { Clock::setShared(nullptr); }
    ManualClock clock;
};

// Captures every log line (at all levels) while alive, in place of the normal sinks.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;

private:
    struct Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace lc::test
