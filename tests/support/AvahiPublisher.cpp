#include "AvahiPublisher.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace lc::test {

AvahiPublisher::AvahiPublisher(const QString& name, const QStringList& txt, const QString& type)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("avahi-publish"), QStringList{"-s", name, type, "8888"} + txt);
}

AvahiPublisher::~AvahiPublisher()
{
    stop();
}

void AvahiPublisher::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    process_.waitForFinished(5000);
}

QString AvahiPublisher::output()
{
    return QString::fromLocal8Bit(process_.readAll());
}

bool AvahiPublisher::available()
{
    return qEnvironmentVariableIsSet("LC_TEST_SANDBOX")
        && !QStandardPaths::findExecutable(QStringLiteral("avahi-publish")).isEmpty();
}

QString AvahiPublisher::uniqueName(const QString& base)
{
    // The numbers never stand as words of their own: the run's secret check would take a process number
    // equal to a four-digit test password for a leak.
    return QStringLiteral("%1 p%2-r%3")
        .arg(base)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->bounded(100000));
}

SystemBusWithoutAvahi::SystemBusWithoutAvahi()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return;
    bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!bus_.waitForReadyRead(5000))
        return;
    address_ = bus_.readLine().trimmed();
    if (address_.isEmpty())
        return;
    hadPrevious_ = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    previous_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_);
}

SystemBusWithoutAvahi::~SystemBusWithoutAvahi()
{
    if (!address_.isEmpty()) {
        if (hadPrevious_)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous_);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    if (bus_.state() != QProcess::NotRunning) {
        bus_.terminate();
        bus_.waitForFinished(5000);
    }
}

} // namespace lc::test
