#pragma once

// The real executable as a child process with its profile in a test's temporary home: HOME and the
// XDG folders point inside it ($home/config_home, state_home, data_home, cache_home, runtime), and
// standard output and error are read together.

#include "TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

namespace lc::test {

class ApplicationProcess {
public:
    static QString executable() { return QStringLiteral(LC_BINARY_DIR "/src/app/lumacaster2"); }

    // Starts the program; with `umask` the child runs under that mask instead of the test's.
    ApplicationProcess(const QTemporaryDir& home, const QStringList& arguments = {},
                       std::optional<mode_t> umask = std::nullopt)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(variable, home.path() + "/" + QString::fromLatin1(variable).mid(4).toLower());
        // The session's runtime folder exists and is private, as logind makes it.
        const QString runtime = home.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (umask)
            process.setChildProcessModifier([mask = *umask] { ::umask(mask); });
        process.start(executable(), arguments);
    }
    ~ApplicationProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    ApplicationProcess(const ApplicationProcess&) = delete;
    ApplicationProcess& operator=(const ApplicationProcess&) = delete;

    bool waitForOutput(const QString& text)
    {
        return waitUntil(
            [&] {
                output += process.readAll();
                return output.contains(text.toUtf8());
            },
            20000);
    }
    // Ends the run the way a logout does; true for a clean exit with status 0.
    bool terminate()
    {
        process.terminate();
        return waitForExit();
    }
    // For a run that ends by itself (--help).
    bool waitForExit()
    {
        if (!process.waitForFinished(10000))
            return false;
        output += process.readAll();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    QByteArray output;
};

} // namespace lc::test
