#include "app/byom/CameraExtensionLauncher.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>

namespace lc {
namespace {

bool userManagerRuns()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

} // namespace

CameraExtensionLauncher::Environment& CameraExtensionLauncher::environment()
{
    static Environment environment{
        .systemdRun = {},
        .hasUserManager = userManagerRuns,
        .executable = {},
        .started = {},
    };
    return environment;
}

CameraExtensionLauncher& CameraExtensionLauncher::shared()
{
    static CameraExtensionLauncher* launcher = new CameraExtensionLauncher;
    return *launcher;
}

QString CameraExtensionLauncher::executablePath(const QString& applicationDir)
{
    if (!environment().executable.isEmpty())
        return environment().executable;
    const QString app = applicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : applicationDir;
    for (const QString& folder : {app, app + QStringLiteral("/../lib/lumacaster2"), app + QStringLiteral("/../../camera-extension"),
                                  app + QStringLiteral("/../camera-extension")}) {
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(kExecutableName));
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

bool CameraExtensionLauncher::activate()
{
    LC_ASSERT_MAIN_THREAD();
    if (isChildRunning() || startedByUserManager_)
        return true;
    const QString path = executablePath();
    if (path.isEmpty()) {
        LC_LOG_ERROR("[CameraExtension] the camera extension is not installed beside {}", QCoreApplication::applicationDirPath());
        return false;
    }
    stopping_ = false;
    if (environment().hasUserManager && environment().hasUserManager() && startWithUserManager(path))
        return true;
    return startChild(path);
}

bool CameraExtensionLauncher::startWithUserManager(const QString& path)
{
    const QString systemdRun = environment().systemdRun.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("systemd-run"))
                                                                   : environment().systemdRun;
    if (systemdRun.isEmpty())
        return false;
    QProcess run;
    run.start(systemdRun, {QStringLiteral("--user"), QStringLiteral("--quiet"), QStringLiteral("--collect"),
                           QStringLiteral("--unit=%1").arg(QLatin1String(kUnitName)), path});
    if (!run.waitForFinished(5000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        LC_LOG_WARN("[CameraExtension] the user's service manager did not start the extension: {}",
                    QString::fromLocal8Bit(run.readAllStandardError()).trimmed());
        return false;
    }
    LC_LOG_INFO("[CameraExtension] started as the user unit {}", kUnitName);
    startedByUserManager_ = true;
    if (environment().started)
        MainQueue::async(this, environment().started);
    return true;
}

bool CameraExtensionLauncher::startChild(const QString& path)
{
    if (!process_) {
        process_ = new QProcess(this);
        process_->setProcessChannelMode(QProcess::ForwardedChannels);
        process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QObject::connect(process_, &QProcess::started, this, [this] {
            LC_LOG_INFO("[CameraExtension] started as process {}", process_->processId());
            if (environment().started)
                environment().started();
        });
        QObject::connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            if (stopping_)
                return;
            LC_LOG_WARN("[CameraExtension] the extension ended ({} {})", status == QProcess::CrashExit ? "crash" : "exit", code);
            if (restarts_ >= kMaxRestarts) {
                LC_LOG_ERROR("[CameraExtension] not started again after {} restarts", restarts_);
                return;
            }
            ++restarts_;
            MainQueue::asyncAfter(this, kRestartDelay, [this] {
                if (!stopping_ && !isChildRunning())
                    startChild(executablePath());
            });
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { stop(); });
    }
    process_->start(path, {});
    return true;
}

void CameraExtensionLauncher::stop()
{
    stopping_ = true;
    if (!isChildRunning())
        return;
    process_->terminate();
    if (!process_->waitForFinished(static_cast<int>(kStopTimeLimit.count()))) {
        process_->kill();
        process_->waitForFinished(1000);
    }
    LC_LOG_INFO("[CameraExtension] the extension was ended");
}

} // namespace lc
