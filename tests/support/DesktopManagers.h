#pragma once

// What runs on a test's own X server besides its clients: openbox, and the compositing manager that
// LC_TEST_COMPOSITOR asks for, so that the end-to-end tests can be run under a compositor as well as
// without one.

#include <QProcess>
#include <QString>

namespace lc::test {

// openbox and the asked-for compositing manager on one X server; both end with this (killed).
class DesktopManagers {
public:
    DesktopManagers() = default;
    ~DesktopManagers();
    DesktopManagers(const DesktopManagers&) = delete;
    DesktopManagers& operator=(const DesktopManagers&) = delete;

    // Starts openbox on the X server `environment` names and waits until it manages windows, then the
    // compositing manager LC_TEST_COMPOSITOR names (xcompmgr), if any, and waits until it composites.
    // False when either is missing or does not come up.
    bool start(const QProcessEnvironment& environment);
    // Ends both now (before the X server they run on goes away).
    void stop();
    // Holds the window manager still (SIGSTOP) or lets it go on (SIGCONT): a window manager too busy to
    // answer for a while. False when it does not run.
    bool pauseWindowManager(bool paused);

private:
    QProcess windowManager_;
    QProcess compositor_;
};

// Starts the compositing manager `program` in `compositor` on the X server `environment` names and
// waits until it composites (owns the screen's compositing selection). False when it is missing or
// does not take over.
bool startCompositor(QProcess& compositor, const QProcessEnvironment& environment,
                     const QString& program = QStringLiteral("xcompmgr"));

// Kills `process` if it runs and waits for its end.
void stopProcess(QProcess& process);

} // namespace lc::test
