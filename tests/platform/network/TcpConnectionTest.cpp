#include "platform/network/NetworkQueue.h"
#include "platform/network/TcpConnection.h"

#include "FakeBoard.h"
#include "SilentPeer.h"
#include "TestUtil.h"
#include "ThreadRecorder.h"

#include <gtest/gtest.h>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lc;
using namespace lc::test;

namespace {

// Everything the connection reported, in order.
QStringList entries(const ThreadRecorder<QString>& journal)
{
    QStringList list;
    for (const auto& entry : journal.values())
        list.append(entry);
    return list;
}

QByteArray joined(const ThreadRecorder<QByteArray>& chunks)
{
    QByteArray all;
    for (const auto& chunk : chunks.values())
        all += chunk;
    return all;
}

// A peer that is connected by the system and never reads: what is sent to it stays in the socket buffers.
class DeafPeer {
public:
    DeafPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ready_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                 ::listen(listener_, 8) == 0 &&
                 ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        port_ = ntohs(address.sin_port);
    }
    ~DeafPeer()
    {
        if (listener_ >= 0)
            ::close(listener_);
    }
    DeafPeer(const DeafPeer&) = delete;
    DeafPeer& operator=(const DeafPeer&) = delete;

    bool isReady() const { return ready_; }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    bool ready_ = false;
};

} // namespace

class TcpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection carries text, not yet the board's messages.
        board.script().linesAreMessages = false;
        ASSERT_TRUE(board.listen());
    }

    std::unique_ptr<TcpConnection> open()
    {
        auto connection = std::make_unique<TcpConnection>(QStringLiteral("127.0.0.1"), board.port(), queue);
        connection->setStateHandler(
            [this](TcpConnection::State state, const QString&) { journal.add("state:" + describe(state)); });
        return connection;
    }

    FakeBoard board;
    std::shared_ptr<NetworkQueue> queue = std::make_shared<NetworkQueue>(QStringLiteral("test.net"));
    ThreadRecorder<QString> journal;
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

    ThreadRecorder<QByteArray> received;
    connection->setReceiveHandler([&, this](const QByteArray& bytes, bool end, const QString& error) {
        received.add(bytes);
        if (end)
            journal.add("end");
        if (!error.isEmpty())
            journal.add("error");
    });
    board.sendRaw("hello ");
    board.sendRaw("board\n");
    ASSERT_TRUE(waitUntil([&] { return entries(journal).contains("sent:") && joined(received).size() == 12; }));
    board.closeClient();
    ASSERT_TRUE(waitUntil([&] { return entries(journal).contains("end"); }));
    EXPECT_EQ(joined(received), QByteArray("hello board\n"));
    EXPECT_EQ(entries(journal),
              (QStringList{"state:setup", "state:preparing", "state:ready", "sent:", "sent:", "end"}));
    for (const auto& thread : journal.threads())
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
    ThreadRecorder<QByteArray> received;
    std::atomic<bool> ended = false;
    connection->setReceiveHandler([&](const QByteArray& bytes, bool end, const QString&) {
        received.add(bytes);
        if (end)
            ended = true;
    });
    ASSERT_TRUE(waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(joined(received), QByteArray("early\n"));
}

TEST_F(TcpConnectionTest, CancelStopsReadingAndWritesNothingMore)
{
    auto connection = open();
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return entries(journal).contains("state:ready"); }));
    std::atomic<int> reads = 0;
    connection->setReceiveHandler([&](const QByteArray&, bool, const QString&) { ++reads; });
    connection->cancel();
    EXPECT_EQ(entries(journal).last(), QStringLiteral("state:cancelled"));
    connection->send("after\n", [this](const QString& error) { journal.add("sent:" + error); });
    board.sendRaw("ignored\n");
    ASSERT_TRUE(board.waitForNoClient());
    pump(50);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(entries(journal).last(), "sent:" + QString::fromLatin1(TcpConnection::kCancelledError));
    EXPECT_TRUE(board.lines().isEmpty());
    connection->cancel();
}

// Whoever waits for a write hears of it exactly once, also when the connection is cancelled under it:
// before it was ready, while the peer had not taken the bytes yet, and after the cancel.
TEST_F(TcpConnectionTest, EveryWriteCompletesOnceAlsoWhenCancelled)
{
    SilentPeer silent;
    ASSERT_TRUE(silent.isReady());
    DeafPeer deaf;
    ASSERT_TRUE(deaf.isReady());
    // More than the two sides' socket buffers hold: the write stays pending while nobody reads.
    const QByteArray large(32 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        quint16 port;
        QByteArray bytes;
        bool waitForReady;
        bool sendAfterCancel;
    };
    const Case cases[] = {
        {"waiting for the connection", silent.port(), "stop\n", false, false},
        {"handed to the socket, not yet taken by the peer", deaf.port(), large, true, false},
        {"sent after the cancel", deaf.port(), "late\n", true, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ThreadRecorder<QString> completions;
        TcpConnection connection(QStringLiteral("127.0.0.1"), testCase.port, queue);
        std::atomic<bool> ready = false;
        connection.setStateHandler([&](TcpConnection::State state, const QString&) {
            if (state == TcpConnection::State::ready)
                ready = true;
        });
        connection.start();
        if (testCase.waitForReady) {
            ASSERT_TRUE(waitUntil([&] { return ready.load(); }));
        }
        auto record = [&](const QString& error) { completions.add(error); };
        if (!testCase.sendAfterCancel)
            connection.send(testCase.bytes, record);
        connection.cancel();
        if (testCase.sendAfterCancel)
            connection.send(testCase.bytes, record);
        ASSERT_TRUE(waitUntil([&] { return !completions.values().empty(); }));
        pump(50);
        ASSERT_EQ(completions.values().size(), 1u);
        EXPECT_EQ(completions.values().front(), QString::fromLatin1(TcpConnection::kCancelledError));
        EXPECT_EQ(completions.threads().front(), queue->label());
    }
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

TEST_F(TcpConnectionTest, APausedReaderHoldsThePeerBackAndMissesNothingOnceResumed)
{
    auto connection = open();
    connection->start();
    ASSERT_TRUE(board.waitForClient());
    std::atomic<qint64> received{0};
    std::atomic<bool> pauseAfterEach{true};
    std::atomic<bool> ended{false};
    TcpConnection* raw = connection.get();
    connection->setReceiveHandler([&, raw](const QByteArray& bytes, bool end, const QString&) {
        received += bytes.size();
        ended = ended || end;
        // Paused from within the handler: not one more byte until the resume.
        if (pauseAfterEach)
            raw->pauseReceiving();
    });
    // Far more than the socket buffers of both sides hold.
    constexpr qint64 kTotal = 64ll * 1024 * 1024;
    board.flood(QByteArray(1023, 'x') + '\n', kTotal);
    ASSERT_TRUE(waitUntil([&] { return received > 0; }));
    waitUntil([] { return false; }, 500);
    const qint64 held = received;
    EXPECT_LE(held, TcpConnection::kReadBufferBytes);
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(received, held);
    EXPECT_TRUE(board.isFlooding()) << "the board wrote everything while the reader was paused";

    pauseAfterEach = false;
    connection->resumeReceiving();
    ASSERT_TRUE(waitUntil([&] { return received == kTotal; }, 60000)) << received;
    board.closeClient();
    EXPECT_TRUE(waitUntil([&] { return ended.load(); }));
}
