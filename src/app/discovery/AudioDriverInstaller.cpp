#include "app/discovery/AudioDriverInstaller.h"

#include "app/core/AppUtility.h"
#include "app/core/Audio.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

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

bool userManagerRuns()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

} // namespace

AudioDriverInstaller::Environment& AudioDriverInstaller::environment()
{
    static Environment environment{
        .isVirtualAudioInstalled = [] { return Audio::isVirtualAudioInstalled(); },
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

bool AudioDriverInstaller::copyIfChanged(const QString& source, const QString& destination, bool executable)
{
    const QByteArray bytes = contents(source);
    if (bytes.isEmpty()) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot read {}", source);
        return false;
    }
    // A host that runs from the installed file keeps it while it is the same build.
    if (QFileInfo::exists(destination) && contents(destination) == bytes)
        return true;
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot write {}: {}", destination, file.errorString());
        return false;
    }
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ReadOther;
    if (executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return QFile::setPermissions(destination, permissions);
}

std::optional<qint64> AudioDriverInstaller::runningHostPid()
{
    bool ok = false;
    const qint64 pid = contents(QDir(runtimeFolder()).filePath(QString::fromLatin1(kPidFileName))).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    const QString host = QDir(installFolder()).filePath(QString::fromLatin1(AudioDriverFiles::kHostName));
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (running.isEmpty() || QFileInfo(running).canonicalFilePath() != QFileInfo(host).canonicalFilePath())
        return std::nullopt;
    return pid;
}

bool AudioDriverInstaller::startWithUserManager(const QString& systemctl)
{
    const QString unit = QString::fromLatin1(kUnitName);
    const QString host = QDir(installFolder()).filePath(QString::fromLatin1(AudioDriverFiles::kHostName));
    if (!QDir().mkpath(unitFolder())) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot make {}", unitFolder());
        return false;
    }
    QSaveFile file(QDir(unitFolder()).filePath(unit));
    const QByteArray text = unitText(host).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot write the user unit: {}", file.errorString());
        return false;
    }
    const double limit = std::chrono::duration<double>(kSystemctlTimeLimit).count();
    if (!runWithTimeout(systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")}, limit)) {
        LC_LOG_ERROR("[AudioDriverInstaller] the user manager did not reload its units");
        return false;
    }
    if (!runWithTimeout(systemctl, {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"), unit},
                        limit)) {
        LC_LOG_ERROR("[AudioDriverInstaller] the user manager did not start {}", unit);
        return false;
    }
    return true;
}

AudioDriverInstaller::Outcome AudioDriverInstaller::startDirectly(const QString& host)
{
    if (const std::optional<qint64> pid = runningHostPid()) {
        LC_LOG_INFO("[AudioDriverInstaller] the audio host {} runs; its devices have not shown up yet", *pid);
        return Outcome::alreadyRunning;
    }
    const QString logFolder = environment().logFolder.isEmpty()
                                  ? QString::fromStdString(Log::defaultDirectory().string())
                                  : environment().logFolder;
    QProcess process;
    process.setProgram(host);
    process.setWorkingDirectory(installFolder());
    if (!logFolder.isEmpty() && QDir().mkpath(logFolder)) {
        const QString log = QDir(logFolder).filePath(QString::fromLatin1(kHostLogName));
        process.setStandardOutputFile(log, QIODevice::Truncate);
        process.setStandardErrorFile(log, QIODevice::Append);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        LC_LOG_ERROR("[AudioDriverInstaller] cannot start {}: {}", host, process.errorString());
        return Outcome::startFailed;
    }
    QDir().mkpath(runtimeFolder());
    QSaveFile pidFile(QDir(runtimeFolder()).filePath(QString::fromLatin1(kPidFileName)));
    if (pidFile.open(QIODevice::WriteOnly)) {
        pidFile.write(QByteArray::number(pid) + '\n');
        pidFile.commit();
    }
    LC_LOG_INFO("[AudioDriverInstaller] started the audio host directly (process {})", pid);
    return Outcome::startedDirectly;
}

AudioDriverInstaller::Outcome AudioDriverInstaller::installAudioDrivers()
{
    Environment& env = environment();
    if (env.isVirtualAudioInstalled())
        return Outcome::alreadyInstalled;
    if (!env.isSoundServerReachable()) {
        LC_LOG_INFO("[AudioDriverInstaller] no sound server answers; the virtual audio devices wait for one");
        return Outcome::noSoundServer;
    }
    const std::optional<AudioDriverFiles> carried = env.carriedFiles();
    if (!carried) {
        LC_LOG_WARN("[AudioDriverInstaller] this installation carries no audio host; the virtual devices stay missing");
        return Outcome::filesMissing;
    }
    LC_LOG_INFO("[AudioDriverInstaller] the virtual audio devices are missing; installing them into {}", installFolder());
    const QDir folder(installFolder());
    if (!QDir().mkpath(folder.path())
        || !copyIfChanged(carried->host, folder.filePath(QString::fromLatin1(AudioDriverFiles::kHostName)), true)
        || !copyIfChanged(carried->speakers, folder.filePath(QString::fromLatin1(AudioDriverFiles::kSpeakersName)), false)
        || !copyIfChanged(carried->microphone, folder.filePath(QString::fromLatin1(AudioDriverFiles::kMicrophoneName)),
                          false))
        return Outcome::copyFailed;

    const QString systemctl =
        env.systemctl.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("systemctl")) : env.systemctl;
    if (!systemctl.isEmpty() && env.hasUserManager && env.hasUserManager()) {
        if (startWithUserManager(systemctl)) {
            LC_LOG_INFO("[AudioDriverInstaller] the user manager runs {}", kUnitName);
            return Outcome::startedByUserManager;
        }
        return Outcome::startFailed;
    }
    return startDirectly(folder.filePath(QString::fromLatin1(AudioDriverFiles::kHostName)));
}

} // namespace lc
