#pragma once

// Installing the virtual speakers and microphone for this user when either is missing: the audio host
// and its two driver modules are copied into the user's data folder, then started by the user's service
// manager (a systemd user unit, enabled so that it comes back at every login) or, where no user manager
// runs, directly as a process of its own. No administrator rights are needed. Runs on a worker thread at
// every appearance of the discovery page (it waits on the sound server and the service manager); a
// failure is logged and tried again the next time. Once this application carries other files than the
// installed ones (it was updated), they replace the installed ones and the running host is restarted.
// Everything it writes is the user's alone (see PrivateFiles); the host stays runnable by the owner.

#include "app/core/AudioDriverFiles.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PrivateFiles.h"

#include <QString>

#include <functional>
#include <future>
#include <optional>

namespace lc {

class AudioDriverInstaller {
public:
    static constexpr const char* kUnitName = "lumacaster2-audio-host.service";
    static constexpr const char* kPidFileName = "audio-host.pid";
    static constexpr const char* kHostLogName = "audio-host.log";
    static constexpr Duration kSystemctlTimeLimit{20000};

    enum class Outcome {
        alreadyInstalled, // both devices exist, or the host of the carried files runs: nothing done
        noSoundServer,    // nothing to publish the devices on: nothing done
        filesMissing,     // the application carries no host or modules
        copyFailed,
        startedByUserManager, // also: restarted by it after an update
        startedDirectly,      // also: the host of the files before an update was ended first
        alreadyRunning, // a host started earlier still runs; its devices have not shown up yet
        startFailed,
    };

    // Where the installation reads and writes; tests point every folder into their own profile.
    struct Environment {
        std::function<bool()> isVirtualAudioInstalled;
        std::function<bool()> isSoundServerReachable;
        std::function<std::optional<AudioDriverFiles>()> carriedFiles;
        // Empty: the standard folders ($XDG_DATA_HOME/Lumacaster2/audio-driver, $XDG_CONFIG_HOME/systemd/user,
        // $XDG_RUNTIME_DIR/Lumacaster2, and the log folder for the directly started host's output).
        QString installFolder;
        QString unitFolder;
        QString runtimeFolder;
        QString logFolder;
        // Empty: found on PATH. Without systemctl or a running user manager the host is started directly.
        QString systemctl;
        std::function<bool()> hasUserManager;
    };
    static Environment& environment();

    static constexpr Duration kHostStopTimeLimit{5000};

    // Installs and starts the devices on the calling thread.
    static Outcome installAudioDrivers();
    // Runs installAudioDrivers() on a worker thread, unless a run is under way: then its outcome is
    // the one given.
    static std::shared_future<Outcome> installInBackground();
    // Waits for a run on the worker thread to end (at exit).
    static void waitForBackgroundInstallation();

    static QString installFolder();
    static QString unitFolder();
    static QString runtimeFolder();
    // The user unit that starts the host at `hostPath`.
    static QString unitText(const QString& hostPath);
    // `text` as one quoted word of a unit file's command line.
    static QString systemdQuote(const QString& text);
    // Where the host is installed.
    static QString installedHost();

    // A host this program started directly that still runs the installed file, or the file that was
    // there before it was replaced (`stale`).
    struct RunningHost {
        qint64 pid = 0;
        bool stale = false;
    };
    static std::optional<RunningHost> runningHost();
    static std::optional<qint64> runningHostPid();
    // Whether a host runs the installed files and they are those this application carries, however it
    // was started: the devices are then that host's to publish, and an installation would change
    // nothing. Decided from the files and the processes alone, so that the discovery page of a computer
    // whose devices are installed does not load the sound server's client library to list them.
    static bool carriedHostRuns();

private:
    // Puts `source` at `destination` with `access` unless it is there already (then only its mode is
    // put right); `replaced` is set when another file was there before.
    static bool install(const QString& source, const QString& destination, FileAccess access, bool& replaced);
    // Whether the carried files differ from those installed, which are there.
    static bool isUpdate(const AudioDriverFiles& carried);
    static bool startWithUserManager(const QString& systemctl, bool restart);
    static Outcome startDirectly(const QString& host, bool restart);
    static bool stopHost(const RunningHost& host);
};

} // namespace lc
