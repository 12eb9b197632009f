#include "DesktopManagers.h"

#include "TestUtil.h"

#include <csignal>

// Xlib's macros (Bool, Status) must come after every Qt header.
#include "platform/x11/X11Support.h"

namespace lc::test {

namespace {

// The windows openbox manages, as xprop prints them ("" when it cannot be read).
QString clientList(const QProcessEnvironment& environment)
{
    QProcess xprop;
    xprop.setProcessEnvironment(environment);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    if (!xprop.waitForFinished(20000) || xprop.exitStatus() != QProcess::NormalExit || xprop.exitCode() != 0)
        return {};
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

bool listsAWindow(const QProcessEnvironment& environment)
{
    return clientList(environment).contains(QLatin1String("0x"));
}

bool startOpenbox(QProcess& windowManager, const QProcessEnvironment& environment)
{
    windowManager.setProcessEnvironment(environment);
    windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager.waitForStarted(10000))
        return false;
    // openbox names itself on the root window and publishes its client list before it handles the
    // windows that ask to be mapped: one mapped just then is never managed. It is ready once it has
    // managed a window of ours (a probe, mapped again until that happens, then closed).
    if (!waitUntil([&] { return clientList(environment).contains(QLatin1String("window id")); }, 20000))
        return false;
    for (int attempt = 1; attempt <= 6; ++attempt) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("8x8+0+0")});
        if (!probe.waitForStarted(10000))
            return true; // no probe program: the published client list is the best sign there is
        // Longer each time, so that a slow machine is not taken for a lost window.
        const bool managed = waitUntil([&] { return listsAWindow(environment); }, 2000 * attempt);
        probe.kill();
        probe.waitForFinished(5000);
        if (managed)
            return waitUntil([&] { return !listsAWindow(environment); }, 20000);
    }
    return false;
}

} // namespace

DesktopManagers::~DesktopManagers()
{
    stop();
}

void DesktopManagers::stop()
{
    stopProcess(compositor_);
    stopProcess(windowManager_);
}

bool DesktopManagers::start(const QProcessEnvironment& environment)
{
    if (!startOpenbox(windowManager_, environment))
        return false;
    const QString asked = qEnvironmentVariable("LC_TEST_COMPOSITOR");
    return asked.isEmpty() || startCompositor(compositor_, environment, asked);
}

bool DesktopManagers::pauseWindowManager(bool paused)
{
    const qint64 pid = windowManager_.processId();
    return pid > 0 && ::kill(static_cast<pid_t>(pid), paused ? SIGSTOP : SIGCONT) == 0;
}

bool startCompositor(QProcess& compositor, const QProcessEnvironment& environment, const QString& program)
{
    compositor.setProcessEnvironment(environment);
    compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    compositor.start(program, {});
    if (!compositor.waitForStarted(10000))
        return false;
    // Ready once it owns the screen's compositing selection.
    Display* display = XOpenDisplay(environment.value(QStringLiteral("DISPLAY")).toUtf8().constData());
    if (!display)
        return false;
    const bool owned = waitUntil([&] { return x11::compositingManagerRunning(display); }, 20000);
    XCloseDisplay(display);
    return owned;
}

void stopProcess(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace lc::test
