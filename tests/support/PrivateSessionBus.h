#pragma once

// A D-Bus session bus of the test's own (dbus-daemon), ended with the test. It starts no service on
// demand: a name is there only when the test registers it, never a desktop's own service that happens to
// be installed. `address` is empty when no dbus-daemon could be started.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace lc::test {

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() || !folder_.isValid())
            return;
        QFile config(folder_.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // Everything allowed, nothing started on demand (no service folders).
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        process_.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--nopidfile",
                                                       "--print-address=1"});
        if (process_.waitForReadyRead(5000))
            address = QString::fromUtf8(process_.readLine().trimmed());
    }
    ~PrivateSessionBus()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    QString address;

private:
    QTemporaryDir folder_;
    QProcess process_;
};

} // namespace lc::test
