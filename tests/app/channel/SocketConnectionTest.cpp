#include "app/channel/SocketConnection.h"

#include "FakeBoard.h"
#include "SilentPeer.h"
#include "TestUtil.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace lc;
using namespace lc::test;
using namespace std::chrono_literals;

namespace {

// Completions arrive on the connection's queue.
struct Outcomes {
    void record(const Result& result)
    {
        std::lock_guard lock(mutex);
        results.push_back(result);
        threads.push_back(QThread::currentThread()->objectName());
    }
    std::vector<Result> snapshot()
    {
        std::lock_guard lock(mutex);
        return results;
    }
    std::mutex mutex;
    std::vector<Result> results;
    std::vector<QString> threads;
};

} // namespace

class SocketConnectionTest : public ::testing::Test {
protected:
    ManualClockScope clock;
    std::shared_ptr<SocketConnection> connection = std::make_shared<SocketConnection>();
    Outcomes outcomes;

    void connectTo(quint16 port, int timeoutSeconds = 5)
    {
        connection->connect(QStringLiteral("127.0.0.1"), port, timeoutSeconds,
                            [this](const Result& result) { outcomes.record(result); });
    }
};

TEST_F(SocketConnectionTest, AcceptingPeerReportsSuccessOnceOnTheSocketQueue)
{
    FakeBoard board;
    ASSERT_TRUE(board.listen());
    connectTo(board.port());
    ASSERT_TRUE(waitUntil([&] { return outcomes.snapshot().size() == 1; }));
    ASSERT_TRUE(board.waitForClient());
    board.closeClient();
    pump(50);
    clock.clock.advance(10s);
    pump(50);
    ASSERT_EQ(outcomes.snapshot(), std::vector<Result>{Result::success()});
    EXPECT_EQ(outcomes.threads[0], QString::fromLatin1(SocketConnection::kQueueLabel));
    connection->disconnect();
}

TEST_F(SocketConnectionTest, PortWithNothingListeningFailsOnce)
{
    FakeBoard closed;
    ASSERT_TRUE(closed.listen());
    const quint16 port = closed.port();
    closed.stopListening();
    connectTo(port);
    ASSERT_TRUE(waitUntil([&] { return outcomes.snapshot().size() == 1; }));
    clock.clock.advance(10s);
    pump(50);
    EXPECT_EQ(outcomes.snapshot(), std::vector<Result>{Result::failure(SocketError::queryFailed)});
    connection->disconnect();
}

TEST_F(SocketConnectionTest, DisconnectDuringAnAttemptStillEndsItWithTheTimeout)
{
    SilentPeer silent;
    ASSERT_TRUE(silent.isReady());
    LogCapture logs;
    connectTo(silent.port());
    clock.clock.advance(2s);
    connection->disconnect();
    EXPECT_TRUE(logs.contains("Connection cancelled"));
    EXPECT_FALSE(connection->connection());
    pump(50);
    EXPECT_TRUE(outcomes.snapshot().empty());
    clock.clock.advance(3s);
    ASSERT_TRUE(waitUntil([&] { return outcomes.snapshot().size() == 1; }));
    EXPECT_EQ(outcomes.snapshot()[0], Result::failure(SocketError::connectionTimeout));
    EXPECT_TRUE(logs.contains(QStringLiteral("Connected to 127.0.0.1 on port %1 manual timeout")
                                  .arg(silent.port())
                                  .toStdString()));
}

TEST_F(SocketConnectionTest, SendWithoutAConnectionWritesNothingAndNeverCompletes)
{
    FakeBoard board;
    ASSERT_TRUE(board.listen());
    connection->send("early\n", [this](const Result& result) { outcomes.record(result); });
    connectTo(board.port());
    ASSERT_TRUE(waitUntil([&] { return outcomes.snapshot().size() == 1; }));
    connection->disconnect();
    connection->disconnect();
    connection->send("late\n", [this](const Result& result) { outcomes.record(result); });
    pump(100);
    EXPECT_EQ(outcomes.snapshot().size(), 1u);
    EXPECT_TRUE(board.lines().isEmpty());
}

TEST_F(SocketConnectionTest, RejectedWriteIsLoggedAndReportedAsUnknownError)
{
    FakeBoard board;
    ASSERT_TRUE(board.listen());
    connectTo(board.port());
    ASSERT_TRUE(waitUntil([&] { return outcomes.snapshot().size() == 1; }));
    ASSERT_TRUE(board.waitForClient());
    connection->send("one\n", [this](const Result& result) { outcomes.record(result); });
    ASSERT_TRUE(board.waitForLine("one"));
    board.abortClient();
    LogCapture logs;
    // The reset reaches the socket with the next read or write; keep writing until it does.
    ASSERT_TRUE(waitUntil([&] {
        connection->send("more\n", [this](const Result& result) { outcomes.record(result); });
        pump(10);
        const auto results = outcomes.snapshot();
        return results.back() == Result::failure(SocketError::unknownError);
    }));
    EXPECT_TRUE(logs.contains("Failed to send data: "));
    connection->disconnect();
}
