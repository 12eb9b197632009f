#include "platform/network/UdpSocket.h"
#include "TestUtil.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <vector>

using namespace lc;

namespace {

struct Received {
    QHostAddress sender;
    quint16 port;
    QByteArray data;
};

// A plain Qt socket on loopback that plays the peer.
struct LoopbackPeer {
    LoopbackPeer() { EXPECT_TRUE(socket.bind(QHostAddress::LocalHost, 0)); }
    void sendTo(quint16 port, const QByteArray& data)
    {
        ASSERT_EQ(socket.writeDatagram(data, QHostAddress::LocalHost, port), data.size());
    }
    QUdpSocket socket;
};

} // namespace

class UdpSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(socket.open(quint16(0)).has_value());
        ASSERT_NE(socket.localPort(), 0);
        socket.setDatagramHandler([this](const QHostAddress& sender, quint16 port, const QByteArray& data) {
            received.push_back({sender, port, data});
        });
        socket.setReceiveFailureHandler([this](const UdpSocketFailure&) { ++failures; });
    }

    UdpSocket socket;
    std::vector<Received> received;
    int failures = 0;
};

TEST_F(UdpSocketTest, HandsOnSenderPortAndBytes)
{
    LoopbackPeer peer;
    peer.sendTo(socket.localPort(), "hello");
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].sender, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(received[0].port, peer.socket.localPort());
    EXPECT_EQ(received[0].data, QByteArray("hello"));
}

TEST_F(UdpSocketTest, BadDatagramsNeitherStopNorCloseTheSocket)
{
    LoopbackPeer peer;
    peer.sendTo(socket.localPort(), QByteArray());
    peer.sendTo(socket.localPort(), QByteArray(5000, 'x'));
    peer.sendTo(socket.localPort(), QByteArray("\xff\xfe\x00garbage", 10));
    peer.sendTo(socket.localPort(), "after");
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[0].data, QByteArray(UdpSocket::kDefaultMaxDatagramSize, 'x'));
    EXPECT_EQ(received[1].data, QByteArray("\xff\xfe\x00garbage", 10));
    EXPECT_EQ(received[2].data, QByteArray("after"));
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(socket.isOpen());
}

TEST_F(UdpSocketTest, SecondBindToAHeldPortFails)
{
    UdpSocket second;
    const auto failure = second.open(socket.localPort());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, UdpSocketError::bindFailed);
    EXPECT_FALSE(failure->text.isEmpty());
    EXPECT_FALSE(second.isOpen());
}

TEST_F(UdpSocketTest, ClosingFreesThePortAtOnce)
{
    const quint16 port = socket.localPort();
    socket.close();
    UdpSocket again;
    EXPECT_FALSE(again.open(port).has_value());
}

TEST_F(UdpSocketTest, SendsOneDatagramWithExactlyTheBytes)
{
    LoopbackPeer peer;
    QByteArray got;
    QObject::connect(&peer.socket, &QUdpSocket::readyRead, [&] {
        got.resize(int(peer.socket.pendingDatagramSize()));
        peer.socket.readDatagram(got.data(), got.size());
    });
    ASSERT_FALSE(socket.send("0123456789", QHostAddress::LocalHost, peer.socket.localPort()).has_value());
    ASSERT_TRUE(test::waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QByteArray("0123456789"));
}

TEST_F(UdpSocketTest, SendOnAClosedSocketFails)
{
    socket.close();
    const auto failure = socket.send("x", QHostAddress::LocalHost, 9);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, UdpSocketError::sendFailed);
}

TEST_F(UdpSocketTest, AHandlerMayDestroyTheSocket)
{
    auto owned = std::make_unique<UdpSocket>();
    ASSERT_FALSE(owned->open(quint16(0)).has_value());
    int calls = 0;
    owned->setDatagramHandler([&](const QHostAddress&, quint16, const QByteArray&) {
        ++calls;
        owned.reset();
    });
    LoopbackPeer peer;
    const quint16 port = owned->localPort();
    peer.sendTo(port, "one");
    peer.sendTo(port, "two");
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    test::pump(50);
    EXPECT_EQ(calls, 1);
}

TEST_F(UdpSocketTest, OnlyTheIgnoredBytesExactlyAreDropped)
{
    const QByteArray word("Lumacaster2Lumacaster2Lumacaster2");
    socket.setIgnoredDatagram(word);
    LoopbackPeer peer;
    const std::vector<QByteArray> kept = {
        word.left(word.size() - 1),         // a prefix
        word + "!",                         // longer
        QByteArray(word).replace(32, 1, "3"),  // same length, last byte differs
        QByteArray(word).replace(0, 1, "l"),   // same length, first byte differs
    };
    peer.sendTo(socket.localPort(), word);
    for (const QByteArray& bytes : kept)
        peer.sendTo(socket.localPort(), bytes);
    peer.sendTo(socket.localPort(), word);
    peer.sendTo(socket.localPort(), "last");
    // Loopback keeps the order: once "last" is here, the words sent before it were dropped.
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty() && received.back().data == "last"; }));
    ASSERT_EQ(received.size(), kept.size() + 1);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(received[i].data, kept[i]) << i;

    // Kept across a reopening; empty lets the word through again.
    const quint16 port = socket.localPort();
    received.clear();
    ASSERT_FALSE(socket.open(port).has_value());
    peer.sendTo(port, word);
    peer.sendTo(port, "again");
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty() && received.back().data == "again"; }));
    EXPECT_EQ(received.size(), 1u);
    socket.setIgnoredDatagram({});
    peer.sendTo(port, word);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].data, word);
}

TEST_F(UdpSocketTest, IgnoredBytesTooLongForTheKernelAreStillDropped)
{
    const QByteArray long_(UdpSocket::kMaxKernelIgnoredSize + 1, 'w');
    socket.setIgnoredDatagram(long_);
    LoopbackPeer peer;
    peer.sendTo(socket.localPort(), long_);
    peer.sendTo(socket.localPort(), "last");
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    test::pump(20);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data, QByteArray("last"));
}
