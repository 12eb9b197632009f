#include "app/channel/SocketConnection.h"

#include "FakeBoard.h"
#include "SilentPeer.h"
#include "TestUtil.h"
#include "ThreadRecorder.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::test;
using namespace std::chrono_literals;


class SocketConnectionTest : public ::testing::Test {
protected:
    ManualClockScope clock;
    std::shared_ptr<SocketConnection> connection = std::make_shared<SocketConnection>();
    // Completions arrive on the connection's queue.
    ThreadRecorder<Result> outcomes;

    void connectTo(quint16 port, int timeoutSeconds = 5)
    {
        connection->connect(QStringLiteral("127.0.0.1"), port, timeoutSeconds,
                            [this](const Result& result) { outcomes.add(result); });
    }
};

TEST_F(SocketConnectionTest, AcceptingPeerReportsSuccessOnceOnTheSocketQueue)
{
    FakeBoard board;
    ASSERT_TRUE(board.listen());
    connectTo(board.port());
    ASSERT_TRUE(waitUntil([&] { return outcomes.values().size() == 1; }));
    ASSERT_TRUE(board.waitForClient());
    board.closeClient();
    pump(50);
    clock.clock.advance(10s);
    pump(50);
    ASSERT_EQ(outcomes.values(), std::vector<Result>{Result::success()});
    EXPECT_EQ(outcomes.threads()[0], QString::fromLatin1(SocketConnection::kQueueLabel));
    connection->disconnect();
}

TEST_F(SocketConnectionTest, PortWithNothingListeningFailsOnce)
{
    FakeBoard closed;
    ASSERT_TRUE(closed.listen());
    const quint16 port = closed.port();
    closed.stopListening();
    connectTo(port);
    ASSERT_TRUE(waitUntil([&] { return outcomes.values().size() == 1; }));
    clock.clock.advance(10s);
    pump(50);
    EXPECT_EQ(outcomes.values(), std::vector<Result>{Result::failure(SocketError::queryFailed)});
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
    EXPECT_TRUE(outcomes.values().empty());
    clock.clock.advance(3s);
    ASSERT_TRUE(waitUntil([&] { return outcomes.values().size() == 1; }));
    EXPECT_EQ(outcomes.values()[0], Result::failure(SocketError::connectionTimeout));
    EXPECT_TRUE(logs.contains(QStringLiteral("Connected to 127.0.0.1 on port %1 manual timeout")
                                  .arg(silent.port())
                                  .toStdString()));
}

TEST_F(SocketConnectionTest, SendWithoutAConnectionWritesNothingAndSaysItIsClosed)
{
    FakeBoard board;
    ASSERT_TRUE(board.listen());
    connection->send("early\n", [this](const Result& result) { outcomes.add(result); });
    ASSERT_TRUE(waitUntil([&] { return outcomes.values().size() == 1; }));
    connectTo(board.port());
    ASSERT_TRUE(waitUntil([&] { return outcomes.values().size() == 2; }));
    connection->disconnect();
    connection->disconnect();
    connection->send("late\n", [this](const Result& result) { outcomes.add(result); });
    ASSERT_TRUE(waitUntil([&] { return outcomes.values().size() == 3; }));
    pump(100);
    const Result closed = Result::failure(SocketError::connectionClosed);
    EXPECT_EQ(outcomes.values(), (std::vector<Result>{closed, Result::success(), closed}));
    for (const auto& thread : outcomes.threads())
        EXPECT_EQ(thread, QString::fromLatin1(SocketConnection::kQueueLabel));
    EXPECT_TRUE(board.lines().isEmpty());
}

TEST_F(SocketConnectionTest, AWriteCutByDisconnectSaysTheConnectionClosed)
{
    SilentPeer silent;
    ASSERT_TRUE(silent.isReady());
    connectTo(silent.port());
    ThreadRecorder<Result> writes;
    // Waits for a connection that never comes.
    connection->send("stop\n", [&](const Result& result) { writes.add(result); });
    pump(50);
    EXPECT_TRUE(writes.values().empty());
    connection->disconnect();
    ASSERT_TRUE(waitUntil([&] { return !writes.values().empty(); }));
    pump(50);
    EXPECT_EQ(writes.values(), std::vector<Result>{Result::failure(SocketError::connectionClosed)});
}

TEST_F(SocketConnectionTest, RejectedWriteIsLoggedAndReportedAsUnknownError)
{
    FakeBoard board;
    board.script().linesAreMessages = false;
    ASSERT_TRUE(board.listen());
    connectTo(board.port());
    ASSERT_TRUE(waitUntil([&] { return outcomes.values().size() == 1; }));
    ASSERT_TRUE(board.waitForClient());
    connection->send("one\n", [this](const Result& result) { outcomes.add(result); });
    ASSERT_TRUE(board.waitForLine("one"));
    board.abortClient();
    LogCapture logs;
    // The reset reaches the socket with the next read or write; keep writing until it does.
    ASSERT_TRUE(waitUntil([&] {
        connection->send("more\n", [this](const Result& result) { outcomes.add(result); });
        pump(10);
        return outcomes.values().back() == Result::failure(SocketError::unknownError);
    }));
    EXPECT_TRUE(logs.contains("Failed to send data: "));
    connection->disconnect();
}
