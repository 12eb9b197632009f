// The display kept awake through the freedesktop screen saver on a private session bus, whose service
// (the test's own, on a thread of its own) takes its time to answer: taking and releasing an assertion
// never waits for it, what the service grants is given back when released, also when the release came
// before the grant, and a program without any bus is told so at once.

#include "platform/system/SleepInhibitor.h"

#include "TestUtil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace lc;

namespace {

constexpr int kAnswerDelayMs = 600;

// The screen saver as a desktop runs it: it records what it was asked and answers each inhibit late.
class SlowScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::mutex mutex;
    QStringList inhibited;
    QList<uint> released;
    uint nextCookie = 41;

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        QThread::msleep(kAnswerDelayMs);
        std::lock_guard lock(mutex);
        inhibited << application + QLatin1Char('/') + reason;
        return ++nextCookie;
    }
    void UnInhibit(uint cookie)
    {
        std::lock_guard lock(mutex);
        released << cookie;
    }
};

class SleepInhibitorOnABus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(bus_.readLine().trimmed());
        // Its calls are served on a thread of its own, so that the program's thread is free while it thinks.
        saver_.moveToThread(&saverThread_);
        saverThread_.start();
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("screen saver"));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("screen saver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        saverThread_.quit();
        saverThread_.wait();
        bus_.terminate();
        if (!bus_.waitForFinished(5000))
            bus_.kill();
    }
    QDBusConnection programBus() const { return QDBusConnection::connectToBus(address_, QStringLiteral("program")); }
    // A system bus the program cannot reach.
    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("no bus")); }
    template <typename Read>
    auto read(Read read)
    {
        std::lock_guard lock(saver_.mutex);
        return read(saver_);
    }

    QProcess bus_;
    QString address_;
    SlowScreenSaver saver_;
    QThread saverThread_;
};

TEST_F(SleepInhibitorOnABus, TakingAndReleasingNeverWaitForTheScreenSaver)
{
    DBusSleepInhibitor inhibitor(programBus(), noBus());
    quint32 id = 0;
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(inhibitor.createNoDisplaySleepAssertion(QStringLiteral("casting"), id), SleepInhibitor::kSuccess);
    EXPECT_LT(clock.elapsed(), kAnswerDelayMs / 2);
    EXPECT_EQ(inhibitor.assertionCount(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return read([](SlowScreenSaver& s) { return s.inhibited.size(); }) == 1; }, 10000));
    EXPECT_EQ(read([](SlowScreenSaver& s) { return s.inhibited; }), QStringList{QStringLiteral("Lumacaster2/casting")});
    // Once its cookie is back, the release hands that cookie over.
    test::pump(300);
    clock.restart();
    EXPECT_EQ(inhibitor.releaseAssertion(id), SleepInhibitor::kSuccess);
    EXPECT_LT(clock.elapsed(), kAnswerDelayMs / 2);
    EXPECT_EQ(inhibitor.assertionCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !read([](SlowScreenSaver& s) { return s.released; }).isEmpty(); }, 10000));
    EXPECT_EQ(read([](SlowScreenSaver& s) { return s.released; }), QList<uint>{42});
    EXPECT_EQ(inhibitor.releaseAssertion(id), SleepInhibitor::kFailure);
}

TEST_F(SleepInhibitorOnABus, ReleasedBeforeTheScreenSaverAnsweredItsCookieIsGivenBackWhenItComes)
{
    DBusSleepInhibitor inhibitor(programBus(), noBus());
    quint32 id = 0;
    ASSERT_EQ(inhibitor.createNoDisplaySleepAssertion(QStringLiteral("casting"), id), SleepInhibitor::kSuccess);
    EXPECT_EQ(inhibitor.releaseAssertion(id), SleepInhibitor::kSuccess);
    EXPECT_EQ(inhibitor.assertionCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !read([](SlowScreenSaver& s) { return s.released; }).isEmpty(); }, 10000));
    EXPECT_EQ(read([](SlowScreenSaver& s) { return s.released; }), QList<uint>{42});
}

TEST(SleepInhibitor, WithoutAnyBusItFailsAtOnce)
{
    DBusSleepInhibitor inhibitor(QDBusConnection(QStringLiteral("no session")), QDBusConnection(QStringLiteral("no system")));
    quint32 id = 0;
    EXPECT_EQ(inhibitor.createNoDisplaySleepAssertion(QStringLiteral("casting"), id), SleepInhibitor::kFailure);
    EXPECT_EQ(inhibitor.assertionCount(), 0);
}

} // namespace

#include "SleepInhibitorTest.moc"
