#include "app/channel/UDPBroadcastConnection.h"
#include "TestUtil.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <vector>

using namespace lc;

namespace {

struct Reply {
    QString ip;
    int port;
    QByteArray data;
};

// Destinations on loopback: these tests never broadcast.
class UDPBroadcastConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0)); }

    std::unique_ptr<UDPBroadcastConnection> make(quint16 port, ConnectionError* error = nullptr)
    {
        return UDPBroadcastConnection::make(
            port, true, [this](const QString& ip, int p, const QByteArray& d) { replies.push_back({ip, p, d}); },
            [this](const ConnectionError& e) { errors.push_back(e); }, error, QHostAddress(QHostAddress::LocalHost),
            peer.localPort());
    }

    QByteArray nextAtPeer()
    {
        if (!test::waitUntil([&] { return peer.hasPendingDatagrams(); }))
            return "<nothing>";
        QByteArray data(int(peer.pendingDatagramSize()), '\0');
        peer.readDatagram(data.data(), data.size());
        return data;
    }

    // A port of our own that is free right now.
    quint16 freePort()
    {
        QUdpSocket probe;
        EXPECT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
        return probe.localPort();
    }

    QUdpSocket peer;
    std::vector<Reply> replies;
    std::vector<ConnectionError> errors;
};

} // namespace

TEST_F(UDPBroadcastConnectionTest, DeliversSenderAddressPortAndBytes)
{
    auto connection = make(0);
    ASSERT_TRUE(connection);
    peer.writeDatagram("{\"type\":\"lumacaster2\"}", QHostAddress::LocalHost, connection->localPort());
    ASSERT_TRUE(test::waitUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0].ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(replies[0].port, peer.localPort());
    EXPECT_EQ(replies[0].data, QByteArray("{\"type\":\"lumacaster2\"}"));
}

TEST_F(UDPBroadcastConnectionTest, LongDatagramArrivesCutTo4096Bytes)
{
    auto connection = make(0);
    QByteArray big(5000, 'a');
    big[4095] = 'z';
    peer.writeDatagram(big, QHostAddress::LocalHost, connection->localPort());
    ASSERT_TRUE(test::waitUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0].data.size(), 4096);
    EXPECT_EQ(replies[0].data.back(), 'z');
}

TEST_F(UDPBroadcastConnectionTest, EmptyDatagramNeitherReachesTheOwnerNorClosesTheSocket)
{
    auto connection = make(0);
    peer.writeDatagram(QByteArray(), QHostAddress::LocalHost, connection->localPort());
    peer.writeDatagram("next", QHostAddress::LocalHost, connection->localPort());
    ASSERT_TRUE(test::waitUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0].data, QByteArray("next"));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(connection->isOpen());
}

TEST_F(UDPBroadcastConnectionTest, SecondBindToTheSamePortFailsCreation)
{
    auto first = make(0);
    ASSERT_TRUE(first);
    ConnectionError error{ConnectionError::Kind::underlying};
    test::LogCapture log;
    auto second = make(first->localPort(), &error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error.kind, ConnectionError::Kind::bindSocketFailed);
    EXPECT_TRUE(log.contains("Couldn't bind socket"));
    EXPECT_TRUE(first->isOpen());
}

TEST_F(UDPBroadcastConnectionTest, SendsTheWordAsExactlyItsBytes)
{
    auto connection = make(0);
    EXPECT_FALSE(connection->sendBroadcast(QStringLiteral("Lumacaster2Lumacaster2Lumacaster2")).has_value());
    const QByteArray got = nextAtPeer();
    EXPECT_EQ(got.size(), 33);
    EXPECT_EQ(got, QByteArray("Lumacaster2Lumacaster2Lumacaster2"));
}

TEST_F(UDPBroadcastConnectionTest, TextThatIsNotUnicodeIsNotSent)
{
    auto connection = make(0);
    const auto error = connection->sendBroadcast(QString(QChar(0xD800)));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ConnectionError::Kind::messageEncodingFailed);
    test::pump(50);
    EXPECT_FALSE(peer.hasPendingDatagrams());
}

TEST_F(UDPBroadcastConnectionTest, AfterClosingWithoutReopenTheNextSendOpensASocket)
{
    auto connection = make(0);
    connection->closeConnection(false);
    test::pump(20);
    EXPECT_FALSE(connection->isOpen());
    EXPECT_FALSE(connection->sendBroadcast(QByteArray("again")).has_value());
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(nextAtPeer(), QByteArray("again"));
}

TEST_F(UDPBroadcastConnectionTest, ClosingWithReopenBindsTheSamePortAgain)
{
    const quint16 port = freePort();
    auto connection = make(port);
    ASSERT_TRUE(connection);
    connection->closeConnection(true);
    EXPECT_FALSE(connection->isOpen());
    ASSERT_TRUE(test::waitUntil([&] { return connection->isOpen(); }));
    EXPECT_EQ(connection->localPort(), port);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UDPBroadcastConnectionTest, AFailedReopeningIsReported)
{
    const quint16 port = freePort();
    auto connection = make(port);
    ASSERT_TRUE(connection);
    connection->closeConnection(true);
    // Someone else takes the port before the reopening runs.
    QUdpSocket thief;
    ASSERT_TRUE(thief.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    ASSERT_TRUE(test::waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0].kind, ConnectionError::Kind::reopeningSocketFailed);
    ASSERT_TRUE(errors[0].cause);
    EXPECT_EQ(errors[0].cause->kind, ConnectionError::Kind::bindSocketFailed);
    EXPECT_FALSE(connection->isOpen());
}

TEST_F(UDPBroadcastConnectionTest, OwnerMayReleaseTheConnectionFromItsHandler)
{
    std::unique_ptr<UDPBroadcastConnection> connection;
    int calls = 0;
    connection = UDPBroadcastConnection::make(
        0, true, [&](const QString&, int, const QByteArray&) { ++calls; connection.reset(); }, {}, nullptr,
        QHostAddress(QHostAddress::LocalHost), peer.localPort());
    const quint16 port = connection->localPort();
    peer.writeDatagram("a", QHostAddress::LocalHost, port);
    peer.writeDatagram("b", QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    test::pump(50);
    EXPECT_EQ(calls, 1);
}

TEST_F(UDPBroadcastConnectionTest, ItsOwnEchoNeverReachesTheHandlerAlsoAfterReopening)
{
    // Sent to its own port, as a broadcast comes back to its sender.
    const QByteArray word("Lumacaster2Lumacaster2Lumacaster2");
    const quint16 port = freePort();
    auto connection = UDPBroadcastConnection::make(
        port, true, [this](const QString& ip, int p, const QByteArray& d) { replies.push_back({ip, p, d}); },
        [this](const ConnectionError& e) { errors.push_back(e); }, nullptr, QHostAddress(QHostAddress::LocalHost));
    ASSERT_NE(connection, nullptr);
    connection->setIgnoredDatagram(word);
    EXPECT_FALSE(connection->sendBroadcast(word).has_value());
    connection->closeConnection(true);
    ASSERT_TRUE(test::waitUntil([&] { return connection->isOpen(); }));
    EXPECT_FALSE(connection->sendBroadcast(word).has_value());
    peer.writeDatagram("{\"type\":\"lumacaster2\"}", QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return !replies.empty(); }));
    test::pump(20);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].data, QByteArray("{\"type\":\"lumacaster2\"}"));
    EXPECT_TRUE(errors.empty());
}
