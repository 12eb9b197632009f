#include "platform/system/SessionBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace lc {
namespace {

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST(SessionBus, ANamedBusIsKeptAndAMissingOneIsAFailedConnectionNeverAnAutolaunch)
{
    QTemporaryDir runtime(QDir::tempPath() + "/session bus XXXXXX");
    struct Case {
        const char* what;
        QByteArray named;
        QString expected;
    };
    const Case cases[] = {
        {"named in the environment", "unix:path=/run/elsewhere/bus", "unix:path=/run/elsewhere/bus"},
        {"none named: the per-user socket, escaped", QByteArray(),
         "unix:path=" + QString(runtime.path()).replace(' ', "%20") + "/bus"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", row.named);
        ScopedVariable folder("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        EXPECT_EQ(SessionBus::preventAutolaunch(), row.expected);
        EXPECT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), row.expected);
    }
    // What libdbus makes of the address when nothing listens there: no connection, and no daemon.
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    ScopedVariable folder("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString chosen = SessionBus::preventAutolaunch();
    const QDBusConnection bus = QDBusConnection::connectToBus(chosen, "session-bus-test");
    EXPECT_FALSE(bus.isConnected());
    QDBusConnection::disconnectFromBus("session-bus-test");
}

} // namespace
} // namespace lc
