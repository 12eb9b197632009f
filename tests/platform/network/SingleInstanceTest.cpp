// One instance per user session: the first claim listens on a private socket in the runtime folder, a
// later one reaches it, asks it to show itself (handing over the desktop's launch token) and steps back;
// a socket file left by an ended run is taken over.

#include "platform/network/SingleInstance.h"

#include "TestUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lc;

namespace {

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

    // A later launch, in a thread of its own so that the running instance can answer meanwhile: 1 when
    // it may run, 0 when it stepped back, -1 while it has not decided.
    std::thread launchAgain(std::atomic<int>& outcome, QString launchToken = {})
    {
        return std::thread([&outcome, launchToken] {
            SingleInstance later;
            outcome = later.claim({}, launchToken) ? 1 : 0;
        });
    }

    QTemporaryDir runtime;

private:
    QByteArray saved_;
};

TEST_F(SingleInstanceTest, ALaterLaunchAsksTheRunningOneToShowItselfAndStepsBack)
{
    SingleInstance running;
    int shown = 0;
    ASSERT_TRUE(running.claim([&shown](const QString&) { ++shown; }));
    EXPECT_EQ(running.socketPath(), runtime.path() + QStringLiteral("/Lumacaster2/instance"));
    // Only this user can reach the socket, in a folder only this user can open.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(running.socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(runtime.path() + "/Lumacaster2").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    for (int launch = 1; launch <= 2; ++launch) {
        std::atomic<int> outcome{-1};
        std::thread later = launchAgain(outcome);
        ASSERT_TRUE(test::waitUntil([&] { return outcome != -1; }, 10000));
        later.join();
        EXPECT_EQ(outcome, 0);
        ASSERT_TRUE(test::waitUntil([&] { return shown == launch; }));
    }
}

// The desktop's token reaches the running instance as it was given; one that is not plain text, or too
// long, is left out, and the running instance is still asked to show itself.
TEST_F(SingleInstanceTest, TheLaunchTokenIsHandedOverWhenItIsPlainText)
{
    SingleInstance running;
    QStringList received;
    ASSERT_TRUE(running.claim([&received](const QString& token) { received << token; }));

    const QString startupId = QStringLiteral("gtk-launch-2214-host-com.vexa.Lumacaster2-0_TIME1093384");
    const QString longest(SingleInstance::kMaxTokenLength, QLatin1Char('t'));
    const struct {
        QString given;
        QString handedOver;
    } cases[] = {
        {startupId, startupId},
        {QStringLiteral("f9d2c1e0-7b3a-4c55-9e1d-0a4b8c6d2e7f"), QStringLiteral("f9d2c1e0-7b3a-4c55-9e1d-0a4b8c6d2e7f")},
        {{}, {}},
        {longest, longest},
        {longest + QLatin1Char('t'), {}},
        {QStringLiteral("two words"), {}},
        {QStringLiteral("line\nbreak"), {}},
        {QStringLiteral("caf\u00e9"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        received.clear();
        std::atomic<int> outcome{-1};
        std::thread later = launchAgain(outcome, c.given);
        ASSERT_TRUE(test::waitUntil([&] { return outcome != -1 && received.size() == 1; }, 10000));
        later.join();
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(received.front(), c.handedOver);
    }
}

// Whatever else reaches the socket is not taken for a launch.
TEST_F(SingleInstanceTest, RequestsThatAreNotALaunchAreRefused)
{
    SingleInstance running;
    int shown = 0;
    ASSERT_TRUE(running.claim([&shown](const QString&) { ++shown; }));
    const QByteArray requests[] = {
        "hello\n", "showing\n", "show \n", "show a b\n", "show \x01\n",
        "show " + QByteArray(SingleInstance::kMaxTokenLength + 1, 't') + "\n",
        QByteArray(4096, 's'),
    };
    for (const QByteArray& request : requests) {
        SCOPED_TRACE(request.left(40).toStdString());
        std::atomic<bool> closed{false};
        std::thread peer([&] {
            QLocalSocket socket;
            socket.connectToServer(running.socketPath());
            ASSERT_TRUE(socket.waitForConnected(5000));
            socket.write(request);
            socket.flush();
            // The running instance hangs up without answering.
            while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000)) {
                EXPECT_FALSE(socket.readAll().contains("shown"));
            }
            closed = socket.state() != QLocalSocket::ConnectedState;
        });
        ASSERT_TRUE(test::waitUntil([&] { return closed.load(); }, 10000));
        peer.join();
    }
    EXPECT_EQ(shown, 0);
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedRunIsTakenOver)
{
    {
        SingleInstance ended;
        ASSERT_TRUE(ended.claim({}));
    }
    // A run that crashed leaves its socket file; so does a plain file of that name.
    QFile leftover(runtime.path() + QStringLiteral("/Lumacaster2/instance"));
    if (!leftover.exists()) {
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
    }
    SingleInstance next;
    int shown = 0;
    ASSERT_TRUE(next.claim([&shown](const QString&) { ++shown; }));

    std::atomic<int> outcome{-1};
    std::thread later = launchAgain(outcome);
    ASSERT_TRUE(test::waitUntil([&] { return outcome != -1; }, 10000));
    later.join();
    EXPECT_EQ(outcome, 0);
    ASSERT_TRUE(test::waitUntil([&] { return shown == 1; }));
}

TEST_F(SingleInstanceTest, ALaunchWaitsWhileAnotherLaunchHoldsTheLockAndLeavesNoLockBehind)
{
    // Another launch between its look for a running instance and its listening: it holds the lock.
    SingleInstance first;
    ASSERT_TRUE(first.claim({}));
    const QByteArray lockPath = QFile::encodeName(first.socketPath() + QStringLiteral(".lock"));
    const int held = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "the running instance still holds the launch lock";

    std::atomic<bool> released{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        ::close(held);
    });
    // The later launch looks only once the lock is free, and then finds the running instance.
    std::atomic<int> outcome{-1};
    std::thread later = launchAgain(outcome);
    ASSERT_TRUE(test::waitUntil([&] { return outcome != -1; }, 10000));
    later.join();
    other.join();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(outcome, 0);

    struct stat info{};
    ASSERT_EQ(::stat(lockPath.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
