#pragma once

// Starts the camera extension (lumacaster2-camera-extension) when the virtual camera is not there: as a
// transient unit of the user's service manager where one runs, else as a child process that this program
// watches (started again, up to kMaxRestarts times, when it ends unasked) and ends when it quits. A child
// also gets SIGTERM should this program die first.

#include "platform/foundation/Clock.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace lc {

class CameraExtensionLauncher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kExecutableName = "lumacaster2-camera-extension";
    static constexpr const char* kUnitName = "lumacaster2-camera-extension";
    static constexpr int kMaxRestarts = 3;
    static constexpr Duration kRestartDelay{1000};
    static constexpr Duration kStopTimeLimit{3000};

    struct Environment {
        // Empty: systemd-run found on PATH, used only while a user manager runs.
        QString systemdRun;
        std::function<bool()> hasUserManager;
        // Empty: beside the executable, in ../lib/lumacaster2, or in the build tree's camera-extension folder.
        QString executable;
        // Main thread, once the extension has been started (its camera shows up soon after).
        std::function<void()> started;
    };
    static Environment& environment();
    static CameraExtensionLauncher& shared();

    // Main thread. Starts the extension unless this program already did; false when it cannot.
    bool activate();
    // Ends a child extension (no-op for one the service manager runs). Called at quit.
    void stop();
    bool isChildRunning() const { return process_ && process_->state() != QProcess::NotRunning; }
    qint64 childPid() const { return isChildRunning() ? process_->processId() : 0; }
    int restarts() const { return restarts_; }

    // The extension found relative to `applicationDir` (the executable's folder when empty), or empty.
    static QString executablePath(const QString& applicationDir = {});

private:
    CameraExtensionLauncher() = default;
    bool startWithUserManager(const QString& path);
    bool startChild(const QString& path);

    QProcess* process_ = nullptr;
    bool stopping_ = false;
    bool startedByUserManager_ = false;
    int restarts_ = 0;
};

} // namespace lc
