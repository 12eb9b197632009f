#pragma once

// The ScreenCast portal of a test: the real xdg-desktop-portal front end on the test's session bus
// (the private PipeWire's) with our test back end behind it, which shares a PipeWire test pattern.

#include "PrivatePipeWire.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace lc::test {

class PrivatePortal {
public:
    PrivatePortal() = default;
    ~PrivatePortal();
    PrivatePortal(const PrivatePortal&) = delete;
    PrivatePortal& operator=(const PrivatePortal&) = delete;

    // Why the portal cannot run here (no front end installed), or empty.
    static QString missing();
    // Starts the back end with `backEndArguments` after its bus name ("--virtual" offers virtual
    // monitors, "--cursor-modes=N" those cursor modes), then the front end; true once the front end
    // serves. `why` tells what failed.
    bool start(const PrivatePipeWire& pipewire, const QStringList& backEndArguments, QString* why);
    // What the back end printed so far ("select types=4 cursor=2 persist=0 restore=no", ...).
    QByteArray backEndOutput();
    // Waits until the back end has printed `text` `times` times in all; false after `timeoutMs`.
    bool waitForBackEnd(const QByteArray& text, int times = 1, int timeoutMs = 20000);
    // A command to the back end, as the desktop's side would act: "close" (the desktop ends the newest
    // session), "stop" (its node goes away), "cancel-next", "refuse-next".
    void tellBackEnd(const QByteArray& command);
    // The environment a program needs to use this portal (the private PipeWire's bus among it).
    QProcessEnvironment environment() const { return environment_; }

private:
    QTemporaryDir dir_;
    QProcess backEnd_;
    QProcess frontEnd_;
    QByteArray said_;
    QProcessEnvironment environment_;
};

} // namespace lc::test
