#pragma once

// Installing the virtual speakers and microphone for this user when either is missing: the audio host
// and its two driver modules are copied into the user's data folder, then started by the user's service
// manager (a systemd user unit, enabled so that it comes back at every login) or, where no user manager
// runs, directly as a process of its own. No administrator rights are needed. Runs on every appearance of
// the discovery page until both devices exist; a failure is logged and tried again the next time.

#include "app/core/AudioDriverFiles.h"
#include "platform/foundation/Clock.h"

#include <QString>

#include <functional>
#include <optional>

namespace lc {

class AudioDriverInstaller {
public:
    static constexpr const char* kUnitName = "lumacaster2-audio-host.service";
    static constexpr const char* kPidFileName = "audio-host.pid";
    static constexpr const char* kHostLogName = "audio-host.log";
    static constexpr Duration kSystemctlTimeLimit{20000};

    enum class Outcome {
        alreadyInstalled, // both devices exist: nothing done
        noSoundServer,    // nothing to publish the devices on: nothing done
        filesMissing,     // the application carries no host or modules
        copyFailed,
        startedByUserManager,
        startedDirectly,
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

    static Outcome installAudioDrivers();

    static QString installFolder();
    static QString unitFolder();
    static QString runtimeFolder();
    // The user unit that starts the host at `hostPath`.
    static QString unitText(const QString& hostPath);
    // `text` as one quoted word of a unit file's command line.
    static QString systemdQuote(const QString& text);
    // The process id of a host this program started directly that still runs from the installed file.
    static std::optional<qint64> runningHostPid();

private:
    static bool copyIfChanged(const QString& source, const QString& destination, bool executable);
    static bool startWithUserManager(const QString& systemctl);
    static Outcome startDirectly(const QString& host);
};

} // namespace lc
