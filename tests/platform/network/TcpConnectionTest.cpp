#include "platform/network/NetworkQueue.h"
#include "platform/network/TcpConnection.h"

#include "FakeBoard.h"
#include "TestUtil.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace lc;
using namespace lc::test;

namespace {

// Everything the connection reported, in order, with the thread it was reported on.
struct Journal {
    void add(const QString& entry)
    {
        std::lock_guard lock(mutex);
        entries.append(entry);
        threads.append(QThread::currentThread()->objectName());
    }
    QStringList snapshot()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
    std::mutex mutex;
    QStringList entries;
    QStringList threads;
};

} // namespace

class TcpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.listen()); }

    std::unique_ptr<TcpConnection> open()
    {
        auto connection = std::make_unique<TcpConnection>(QStringLiteral("127.0.0.1"), board.port(), queue);
        connection->setStateHandler(
            [this](TcpConnection::State state, const QString&) { journal.add("state:" + describe(state)); });
        return connection;
    }

    FakeBoard board;
    std::shared_ptr<NetworkQueue> queue = std::make_shared<NetworkQueue>(QStringLiteral("test.net"));
    Journal journal;
};

TEST_F(TcpConnectionTest, ConnectsWritesInOrderAndReadsUntilTheEndOfTheStream)
{
    auto connection = open();
    // Written before the connection is ready: it waits for it.
    connection->send("first\n", [this](const QString& error) { journal.add("sent:" + error); });
    connection->start();
    connection->send("second\n", [this](const QString& error) { journal.add("sent:" + error); });
    ASSERT_TRUE(board.waitForLineCount(2));
    EXPECT_EQ(board.lines(), (QStringList{"first", "second"}));

    QByteArray received;
    connection->setReceiveHandler([&, this](const QByteArray& bytes, bool end, const QString& error) {
        received += bytes;
        if (end)
            journal.add("end");
        if (!error.isEmpty())
            journal.add("error");
    });
    board.sendRaw("hello ");
    board.sendRaw("board\n");
    ASSERT_TRUE(waitUntil([&] { return journal.snapshot().contains("sent:") && received.size() == 12; }));
    board.closeClient();
    ASSERT_TRUE(waitUntil([&] { return journal.snapshot().contains("end"); }));
    EXPECT_EQ(received, QByteArray("hello board\n"));
    EXPECT_EQ(journal.snapshot(),
              (QStringList{"state:setup", "state:preparing", "state:ready", "sent:", "sent:", "end"}));
    for (const auto& thread : journal.threads)
        EXPECT_EQ(thread, queue->label());
}

TEST_F(TcpConnectionTest, BytesThatArriveBeforeTheReaderAreKept)
{
    auto connection = open();
    connection->start();
    ASSERT_TRUE(board.waitForClient());
    board.sendRaw("early\n");
    board.closeClient();
    pump(50);
    QByteArray received;
    bool ended = false;
    connection->setReceiveHandler([&](const QByteArray& bytes, bool end, const QString&) {
        received += bytes;
        ended = ended || end;
    });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(received, QByteArray("early\n"));
}

TEST_F(TcpConnectionTest, CancelStopsEveryCallback)
{
    auto connection = open();
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return journal.snapshot().contains("state:ready"); }));
    int reads = 0;
    connection->setReceiveHandler([&](const QByteArray&, bool, const QString&) { ++reads; });
    connection->cancel();
    EXPECT_EQ(journal.snapshot().last(), QStringLiteral("state:cancelled"));
    connection->send("after\n", [this](const QString&) { journal.add("sent"); });
    board.sendRaw("ignored\n");
    ASSERT_TRUE(board.waitForNoClient());
    pump(50);
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(journal.snapshot().contains("sent"));
    EXPECT_TRUE(board.lines().isEmpty());
    connection->cancel();
}

TEST_F(TcpConnectionTest, RefusedConnectionFails)
{
    board.stopListening();
    auto connection = std::make_unique<TcpConnection>(QStringLiteral("127.0.0.1"), board.port(), queue);
    QString failure;
    connection->setStateHandler([&](TcpConnection::State state, const QString& error) {
        if (state == TcpConnection::State::failed)
            failure = error;
    });
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
}
