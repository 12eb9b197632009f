#include "app/discovery/AudioDriverInstaller.h"

#include "app/core/AppUtility.h"
#include "app/core/Audio.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace lc {
namespace {

constexpr const char* kApplicationFolder = "Lumacaster2";

QString standardFolder(const QString& configured, QStandardPaths::StandardLocation location, const QString& below)
{
    if (!configured.isEmpty())
        return configured;
    return QDir(QStandardPaths::writableLocation(location)).filePath(below);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The one installation that may run on the worker thread.
std::mutex backgroundMutex;
std::shared_future<AudioDriverInstaller::Outcome> background;

bool userManagerRuns()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

// The file process `pid` was started from, as the kernel names it; empty when there is no such process
// or it is not this user's.
QString executableOf(qint64 pid)
{
    char target[4096];
    const ssize_t length = ::readlink(QStringLiteral("/proc/%1/exe").arg(pid).toLatin1().constData(), target,
                                      sizeof target - 1);
    return length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
}

// The installed host as the kernel names a process's file.
QString installedHostFile(const QString& installFolder)
{
    return QFileInfo(installFolder).canonicalFilePath() + QLatin1Char('/') + QString::fromLatin1(AudioDriverFiles::kHostName);
}

} // namespace

AudioDriverInstaller::Environment& AudioDriverInstaller::environment()
{
    static Environment environment{
        .isVirtualAudioInstalled = [] { return carriedHostRuns() || Audio::isVirtualAudioInstalled(); },
        .isSoundServerReachable = [] { return AudioDeviceList::shared().devices().has_value(); },
        .carriedFiles = [] { return AudioDriverFiles::carried(); },
        .installFolder = {},
        .unitFolder = {},
        .runtimeFolder = {},
        .logFolder = {},
        .systemctl = {},
        .hasUserManager = userManagerRuns,
    };
    return environment;
}

QString AudioDriverInstaller::installFolder()
{
    return standardFolder(environment().installFolder, QStandardPaths::GenericDataLocation,
                          QString::fromLatin1(kApplicationFolder) + QStringLiteral("/audio-driver"));
}

QString AudioDriverInstaller::unitFolder()
{
    return standardFolder(environment().unitFolder, QStandardPaths::GenericConfigLocation, QStringLiteral("systemd/user"));
}

QString AudioDriverInstaller::runtimeFolder()
{
    return standardFolder(environment().runtimeFolder, QStandardPaths::RuntimeLocation,
                          QString::fromLatin1(kApplicationFolder));
}

QString AudioDriverInstaller::systemdQuote(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': quoted += QStringLiteral("\\\\"); break;
        case '"': quoted += QStringLiteral("\\\""); break;
        // Specifiers and variables would otherwise be expanded by the service manager.
        case '%': quoted += QStringLiteral("%%"); break;
        case '$': quoted += QStringLiteral("$$"); break;
        case '\n': quoted += QStringLiteral("\\n"); break;
        default: quoted += c; break;
        }
    }
    return quoted + '"';
}

QString AudioDriverInstaller::unitText(const QString& hostPath)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Lumacaster 2 virtual speakers and microphone\n"
                          "After=pipewire.service pipewire-pulse.service\n"
                          "Wants=pipewire.service\n"
                          // A host that cannot reach PipeWire stops trying after a few restarts; the
                          // discovery page asks again the next time it is shown.
                          "StartLimitIntervalSec=60\n"
                          "StartLimitBurst=5\n"
                          "\n"
                          "[Service]\n"
                          "ExecStart=%1\n"
                          "Restart=on-failure\n"
                          "RestartSec=2\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=default.target\n")
        .arg(systemdQuote(hostPath));
}

QString AudioDriverInstaller::installedHost()
{
    return QDir(installFolder()).filePath(QString::fromLatin1(AudioDriverFiles::kHostName));
}

bool AudioDriverInstaller::install(const QString& source, const QString& destination, FileAccess access,
                                   bool& replaced)
{
    const bool existed = QFileInfo(destination).isFile();
    const QByteArray bytes = contents(source);
    if (bytes.isEmpty()) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot read {}", source);
        return false;
    }
    // A host that runs from the installed file keeps it while it is the same build; the mode is put
    // right all the same, since a host that cannot be executed never starts again.
    if (existed && contents(destination) == bytes) {
        const mode_t mode = access == FileAccess::OwnerProgram ? PrivateFiles::kProgramMode : PrivateFiles::kFileMode;
        if (::chmod(QFile::encodeName(destination).constData(), mode) != 0) {
            LC_LOG_ERROR("[AudioDriverInstaller] cannot make {} {:o}: {}", destination, mode, std::strerror(errno));
            return false;
        }
        return true;
    }
    QString error;
    if (!PrivateFiles::writeAtomically(destination, bytes, access, &error)) {
        LC_LOG_ERROR("[AudioDriverInstaller] {}", error);
        return false;
    }
    replaced = replaced || existed;
    return true;
}

bool AudioDriverInstaller::isUpdate(const AudioDriverFiles& carried)
{
    const QDir folder(installFolder());
    const QString host = installedHost();
    if (!QFileInfo(host).isFile())
        return false;
    const std::pair<QString, const char*> files[] = {{carried.host, AudioDriverFiles::kHostName},
                                                     {carried.speakers, AudioDriverFiles::kSpeakersName},
                                                     {carried.microphone, AudioDriverFiles::kMicrophoneName}};
    return std::any_of(std::begin(files), std::end(files), [&folder](const auto& file) {
        return contents(file.first) != contents(folder.filePath(QString::fromLatin1(file.second)));
    });
}

std::optional<AudioDriverInstaller::RunningHost> AudioDriverInstaller::runningHost()
{
    bool ok = false;
    const qint64 pid = contents(QDir(runtimeFolder()).filePath(QString::fromLatin1(kPidFileName))).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    const QString running = executableOf(pid);
    if (running.isEmpty())
        return std::nullopt;
    // Once the file the process was started from has been replaced, its name ends in " (deleted)".
    const QString installed = installedHostFile(installFolder());
    if (running == installed)
        return RunningHost{pid, false};
    if (running == installed + QStringLiteral(" (deleted)"))
        return RunningHost{pid, true};
    return std::nullopt;
}

bool AudioDriverInstaller::carriedHostRuns()
{
    const std::optional<AudioDriverFiles> carried = environment().carriedFiles();
    if (!carried || !QFileInfo(installedHost()).isFile() || isUpdate(*carried))
        return false;
    const QString installed = installedHostFile(installFolder());
    // Any process of this user that runs the installed file: started directly or by the user manager.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const qint64 pid = entry.toLongLong(&isProcess);
        if (isProcess && executableOf(pid) == installed)
            return true;
    }
    return false;
}

std::optional<qint64> AudioDriverInstaller::runningHostPid()
{
    const std::optional<RunningHost> host = runningHost();
    return host ? std::optional<qint64>(host->pid) : std::nullopt;
}

bool AudioDriverInstaller::stopHost(const RunningHost& host)
{
    const auto ended = [&host] {
        const std::optional<RunningHost> now = runningHost();
        return !now || now->pid != host.pid;
    };
    // Asked first; made to when it does not end in time.
    for (const int stop : {SIGTERM, SIGKILL}) {
        ::kill(static_cast<pid_t>(host.pid), stop);
        const auto deadline = std::chrono::steady_clock::now() + kHostStopTimeLimit;
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ended())
            return true;
    }
    LC_LOG_ERROR("[AudioDriverInstaller] the audio host {} does not end", host.pid);
    return false;
}

bool AudioDriverInstaller::startWithUserManager(const QString& systemctl, bool restart)
{
    const QString unit = QString::fromLatin1(kUnitName);
    QString error;
    if (!PrivateFiles::makeFolder(unitFolder(), &error)
        || !PrivateFiles::writeAtomically(QDir(unitFolder()).filePath(unit), unitText(installedHost()).toUtf8(),
                                          FileAccess::OwnerOnly, &error)) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot write the user unit: {}", error);
        return false;
    }
    const double limit = std::chrono::duration<double>(kSystemctlTimeLimit).count();
    if (!runWithTimeout(systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")}, limit)) {
        LC_LOG_ERROR("[AudioDriverInstaller] the user manager did not reload its units");
        return false;
    }
    // A host that runs keeps the files it was started from: after an update it must start again.
    const QStringList start = restart ? QStringList{QStringLiteral("--user"), QStringLiteral("enable"), unit}
                                      : QStringList{QStringLiteral("--user"), QStringLiteral("enable"),
                                                    QStringLiteral("--now"), unit};
    if (!runWithTimeout(systemctl, start, limit)
        || (restart && !runWithTimeout(systemctl, {QStringLiteral("--user"), QStringLiteral("restart"), unit}, limit))) {
        LC_LOG_ERROR("[AudioDriverInstaller] the user manager did not start {}", unit);
        return false;
    }
    return true;
}

AudioDriverInstaller::Outcome AudioDriverInstaller::startDirectly(const QString& host, bool restart)
{
    if (const std::optional<RunningHost> running = runningHost()) {
        if (!restart && !running->stale) {
            LC_LOG_INFO("[AudioDriverInstaller] the audio host {} runs; its devices have not shown up yet", running->pid);
            return Outcome::alreadyRunning;
        }
        LC_LOG_INFO("[AudioDriverInstaller] the audio host {} runs files that were replaced; ending it", running->pid);
        if (!stopHost(*running))
            return Outcome::startFailed;
    }
    const QString logFolder = environment().logFolder.isEmpty()
                                  ? QString::fromStdString(Log::defaultDirectory().string())
                                  : environment().logFolder;
    QProcess process;
    process.setProgram(host);
    process.setWorkingDirectory(installFolder());
    QString error;
    const QString log = QDir(logFolder).filePath(QString::fromLatin1(kHostLogName));
    // The log is made owner-only before the host writes into it.
    if (!logFolder.isEmpty() && PrivateFiles::makeFolder(logFolder, &error)
        && PrivateFiles::ensureFile(log, FileAccess::OwnerOnly, &error)) {
        process.setStandardOutputFile(log, QIODevice::Truncate);
        process.setStandardErrorFile(log, QIODevice::Append);
    } else if (!error.isEmpty()) {
        LC_LOG_WARN("[AudioDriverInstaller] the audio host runs without a log: {}", error);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot start {}: {}", host, process.errorString());
        return Outcome::startFailed;
    }
    if (!PrivateFiles::makeFolder(runtimeFolder(), &error)
        || !PrivateFiles::writeAtomically(QDir(runtimeFolder()).filePath(QString::fromLatin1(kPidFileName)),
                                          QByteArray::number(pid) + '\n', FileAccess::OwnerOnly, &error))
        LC_LOG_WARN("[AudioDriverInstaller] the audio host {} runs unrecorded: {}", pid, error);
    LC_LOG_INFO("[AudioDriverInstaller] started the audio host directly (process {})", pid);
    return Outcome::startedDirectly;
}

AudioDriverInstaller::Outcome AudioDriverInstaller::installAudioDrivers()
{
    Environment& env = environment();
    std::optional<AudioDriverFiles> carried;
    if (env.isVirtualAudioInstalled()) {
        carried = env.carriedFiles();
        if (!carried || !isUpdate(*carried))
            return Outcome::alreadyInstalled;
        LC_LOG_INFO("[AudioDriverInstaller] this application carries another audio host than the one installed; "
                    "replacing it");
    } else {
        if (!env.isSoundServerReachable()) {
            LC_LOG_INFO("[AudioDriverInstaller] no sound server answers; the virtual audio devices wait for one");
            return Outcome::noSoundServer;
        }
        carried = env.carriedFiles();
        if (!carried) {
            LC_LOG_WARN("[AudioDriverInstaller] this installation carries no audio host; the virtual devices stay missing");
            return Outcome::filesMissing;
        }
        LC_LOG_INFO("[AudioDriverInstaller] the virtual audio devices are missing; installing them into {}",
                    installFolder());
    }
    const QDir folder(installFolder());
    QString error;
    bool replaced = false;
    if (!PrivateFiles::makeFolder(folder.path(), &error)) {
        LC_LOG_ERROR("[AudioDriverInstaller] {}", error);
        return Outcome::copyFailed;
    }
    if (!install(carried->host, installedHost(), FileAccess::OwnerProgram, replaced)
        || !install(carried->speakers, folder.filePath(QString::fromLatin1(AudioDriverFiles::kSpeakersName)),
                    FileAccess::OwnerOnly, replaced)
        || !install(carried->microphone, folder.filePath(QString::fromLatin1(AudioDriverFiles::kMicrophoneName)),
                    FileAccess::OwnerOnly, replaced))
        return Outcome::copyFailed;

    const QString systemctl =
        env.systemctl.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("systemctl")) : env.systemctl;
    if (!systemctl.isEmpty() && env.hasUserManager && env.hasUserManager()) {
        if (startWithUserManager(systemctl, replaced)) {
            LC_LOG_INFO("[AudioDriverInstaller] the user manager runs {}", kUnitName);
            return Outcome::startedByUserManager;
        }
        return Outcome::startFailed;
    }
    return startDirectly(installedHost(), replaced);
}

std::shared_future<AudioDriverInstaller::Outcome> AudioDriverInstaller::installInBackground()
{
    std::lock_guard lock(backgroundMutex);
    if (background.valid() && background.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return background;
    background = std::async(std::launch::async, [] { return installAudioDrivers(); }).share();
    return background;
}

void AudioDriverInstaller::waitForBackgroundInstallation()
{
    std::shared_future<Outcome> running;
    {
        std::lock_guard lock(backgroundMutex);
        running = background;
    }
    if (running.valid())
        running.wait();
}

} // namespace lc
