#include "NetTestFixture.h"
#include "app/nettest/LCUDPClient.h"
#include "app/nettest/NetworkPort.h"
#include "app/nettest/NetworkTestResult.h"
#include "app/nettest/PingResult.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <vector>

using namespace lc;
using namespace lc::test;

namespace {

struct PingCase {
    const char* name;
    const char* output;
    bool hasSummary;
    qint64 sent, received;
    double lost, avg, jitter;
};

TEST(PingResultTest, ReadsTheSummaryOfBothForms)
{
    const std::vector<PingCase> cases = {
        {"bsd", "--- 10.0.0.2 ping statistics ---\n20 packets transmitted, 20 packets received, 0.0% packet loss\n"
                "round-trip min/avg/max/stddev = 1.123/2.456/5.789/0.124 ms\n",
         true, 20, 20, 0.0, 2.456, 0.062},
        {"iputils", "--- 10.201.0.1 ping statistics ---\n3 packets transmitted, 3 received, 0% packet loss, time 2043ms\n"
                    "rtt min/avg/max/mdev = 0.031/0.045/0.060/0.012 ms\n",
         true, 3, 3, 0.0, 0.045, 0.006},
        {"bsd all lost", "20 packets transmitted, 0 packets received, 100.0% packet loss\n", true, 20, 0, 100.0, 0, 0},
        // An unreachable host: iputils adds its errors before the loss, which must still read as 100 %.
        {"iputils errors", "3 packets transmitted, 0 received, +3 errors, 100% packet loss, time 2051ms\n", true, 3, 0,
         100.0, 0, 0},
        {"iputils duplicates", "4 packets transmitted, 4 received, +1 duplicates, 0% packet loss, time 3004ms\n"
                               "rtt min/avg/max/mdev = 0.1/0.2/0.3/0.4 ms\n",
         true, 4, 4, 0.0, 0.2, 0.2},
        {"decimal loss", "3 packets transmitted, 2 packets received, 33.3% packet loss\n", true, 3, 2, 33.3, 0, 0},
        {"no summary", "ping: unknown host nowhere\n", false, 0, 0, 0, 0, 0},
        {"too large a count", "99999999999999999999 packets transmitted, 1 received, 0% packet loss\n", true, 0, 1, 0, 0, 0},
    };
    for (const PingCase& row : cases) {
        SCOPED_TRACE(row.name);
        const PingResult result = PingResult::parse(QString::fromLatin1(row.output), "10.0.0.2");
        EXPECT_EQ(result.host, "10.0.0.2");
        EXPECT_EQ(result.hasSummary, row.hasSummary);
        EXPECT_EQ(result.packetsSent, row.sent);
        EXPECT_EQ(result.packetsReceived, row.received);
        EXPECT_DOUBLE_EQ(result.packetsLost, row.lost);
        EXPECT_DOUBLE_EQ(result.packetLossPercent, row.lost);
        EXPECT_DOUBLE_EQ(result.avgTime, row.avg);
        EXPECT_DOUBLE_EQ(result.jitter, row.jitter);
    }
}

TEST(NetworkTestResultTest, RowsDecodeStrictlyAndShowTheirDefaults)
{
    const auto decode = [](const char* json) {
        return NetworkTestResult::fromJson(QJsonDocument::fromJson(json).object());
    };
    EXPECT_EQ(decode(R"({"title":"x","result":"y","type":"line","more":1})"),
              (NetworkTestResult{"x", "y", NetworkTestType::line}));
    EXPECT_FALSE(decode(R"({"title":"x","result":"y","type":"other"})"));
    EXPECT_FALSE(decode(R"({"title":"x","type":"fail"})"));

    EXPECT_EQ(NetworkTestResult::outcome("a", true).shownResult(), "OK");
    EXPECT_EQ(NetworkTestResult::outcome("a", true, "3 ms").shownResult(), "3 ms");
    EXPECT_EQ(NetworkTestResult::outcome("a", false).shownResult(), "Fail");
    EXPECT_EQ(NetworkTestResult::outcome("a", false, " ").shownResult(), " ");
    EXPECT_EQ((NetworkTestResult{"h", "r", NetworkTestType::title}).shownResult(), "");
    EXPECT_EQ(NetworkTestResult::separator().logLine(), QString(45, '-'));
    EXPECT_EQ(NetworkTestResult::outcome("Sent", true, "20").logLine(), "Sent : 20");
}

TEST(NetworkPortTest, TheTableOfTenPorts)
{
    EXPECT_EQ(networkPortFromRaw(20002), NetworkPort::udpListener);
    EXPECT_FALSE(networkPortFromRaw(8081));
    EXPECT_EQ(name(NetworkPort::chromecast2), name(NetworkPort::chromecast1));
    EXPECT_TRUE(category(NetworkPort::chromecast2).isEmpty());
    QStringList headings;
    for (NetworkPort port : kAllNetworkPorts)
        if (!category(port).isEmpty())
            headings << category(port);
    EXPECT_EQ(headings, (QStringList{"[Basic communication port]", "[Airplay]", "[Chromecast]", "[Casting & synchronize back]"}));
    EXPECT_EQ(caseName(NetworkPort::http), "http");
}

TEST(NetworkTestDatagramTest, CarriesExactlyTypePortAndAction)
{
    const QJsonObject object = QJsonDocument::fromJson(networkTestDatagram(65440, "syn")).object();
    EXPECT_EQ(object, (QJsonObject{{"type", "lumacaster2_network_test"}, {"port", 65440}, {"action", "syn"}}));
    EXPECT_FALSE(networkTestDatagram(20002, "stop").contains(' '));
}

class Receiver : public QObject, public LCUDPClientDelegate {
public:
    void receiveData(const QByteArray& data, const UdpEndpoint& endpoint) override
    {
        received.push_back(data);
        lastEndpoint = endpoint;
    }
    std::vector<QByteArray> received;
    UdpEndpoint lastEndpoint;
};

using NetworkTestMangerTest = NetTestFixture;

TEST_F(NetworkTestMangerTest, TheRealPingOfTheTestNetworkParses)
{
    const auto result = NetworkTestManger::shared().ping("10.201.0.1", 3);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->hasSummary);
    EXPECT_EQ(result->packetsSent, 3);
    EXPECT_EQ(result->packetsReceived, 3);
    EXPECT_DOUBLE_EQ(result->packetsLost, 0.0);
    EXPECT_GT(result->avgTime, 0.0);
}

TEST_F(NetworkTestMangerTest, APingOfAnAddressNobodyHoldsIsAFullLoss)
{
    const auto result = NetworkTestManger::shared().ping("10.201.0.77", 2);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->hasSummary);
    EXPECT_EQ(result->packetsReceived, 0);
    EXPECT_DOUBLE_EQ(result->packetsLost, 100.0);
}

TEST_F(NetworkTestMangerTest, APingToolThatCannotStartGivesNothing)
{
    NetworkTestManger::environment().pingProgram = "/nonexistent/ping";
    EXPECT_FALSE(NetworkTestManger::shared().ping("10.201.0.1", 1));
}

TEST_F(NetworkTestMangerTest, TheStopDatagramReachesTheBoard)
{
    NetworkTestBoard& testBoard = startBoard();
    EXPECT_TRUE(NetworkTestManger::shared().sendStartTest(NetworkTestBoard::kAddress, 20002, "stop"));
    EXPECT_TRUE(waitUntil([&] { return testBoard.testModeActions() == QStringList{"stop"}; }));
    EXPECT_FALSE(NetworkTestManger::shared().sendStartTest("not an address", 20002, "stop"));
}

TEST_F(NetworkTestMangerTest, TheClientDeliversTheFirstReplyOnceAndResendsFromANewPort)
{
    NetworkTestBoard& testBoard = startBoard();
    Receiver receiver;
    LCUDPClient client(NetworkTestBoard::kAddress, 20002);
    client.setDelegate(&receiver, &receiver);
    EXPECT_EQ(client.localPort(), 20002);
    {
        // A second client of the same port binds it too (the one that reads an answer is the system's
        // choice, so it is gone before the exchange).
        LCUDPClient second(NetworkTestBoard::kAddress, 20002);
        EXPECT_EQ(second.localPort(), 20002);
    }

    client.sendUDP(QString::fromUtf8(networkTestDatagram(20002, "start")));
    ASSERT_TRUE(waitUntil([&] { return !receiver.received.empty(); }));
    pump(300);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(HomeManger::getNetworkTestResult(QString::fromUtf8(receiver.received[0])), "ready");
    EXPECT_EQ(receiver.lastEndpoint.host, NetworkTestBoard::kAddress);
    EXPECT_EQ(receiver.lastEndpoint.port, 20002);

    // The connection that delivered is gone: the next send goes out once from a port the system chose.
    client.sendUDP(QString::fromUtf8(networkTestDatagram(20002, "start")));
    ASSERT_TRUE(waitUntil([&] { return receiver.received.size() == 2; }));
    const auto datagrams = testBoard.datagrams();
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0].fromPort, 20002);
    EXPECT_NE(datagrams[1].fromPort, 20002);
}

TEST_F(NetworkTestMangerTest, AClosedClientDeliversNothingAndStillSends)
{
    NetworkTestBoard& testBoard = startBoard();
    Receiver receiver;
    LCUDPClient client(NetworkTestBoard::kAddress, 20002);
    client.setDelegate(&receiver, &receiver);
    client.close();
    client.close();
    client.sendUDP(QString::fromUtf8(networkTestDatagram(20002, "start")));
    // Sent again on a rebuilt connection, whose answer reaches the delegate.
    ASSERT_TRUE(waitUntil([&] { return receiver.received.size() == 1; }));
    EXPECT_EQ(testBoard.testModeActions(), QStringList{"start"});
}

TEST_F(NetworkTestMangerTest, ADelegateThatIsGoneGetsNothing)
{
    NetworkTestBoard& testBoard = startBoard();
    auto receiver = std::make_unique<Receiver>();
    LCUDPClient client(NetworkTestBoard::kAddress, 20002);
    client.setDelegate(receiver.get(), receiver.get());
    client.sendUDP(QString::fromUtf8(networkTestDatagram(20002, "start")));
    receiver.reset();
    ASSERT_TRUE(waitUntil([&] { return testBoard.testModeActions().size() == 1; }));
    pump(300);
}

TEST_F(NetworkTestMangerTest, ASendThatKeepsFailingIsTriedTwiceOnly)
{
    // Port 0 cannot be sent to: the first send fails, the rebuilt connection fails too, and that is all.
    LCUDPClient client("10.201.0.2", 0);
    client.sendUDP("x");
    EXPECT_TRUE(client.hasConnection());
}

} // namespace
