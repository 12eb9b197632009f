// The beacon and both discovery sources for real: broadcasts inside the private network of scripts/test
// (answered by a responder there), loopback datagrams elsewhere, and boards played by avahi-publish.

#include "app/channel/BoardList.h"

#include "app/channel/NsdManager.h"
#include "app/core/HomeManger.h"
#include "app/core/PairCode.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "AvahiPublisher.h"
#include "TestUtil.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace lc;
using namespace std::chrono_literals;

namespace {

const QByteArray kWord("Lumacaster2Lumacaster2Lumacaster2");

// A board in the test network: hears beacons on a port of its own and answers each with its replies.
class Responder {
public:
    explicit Responder(QList<QByteArray> replies) : replies_(std::move(replies))
    {
        EXPECT_TRUE(socket_.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                QByteArray data(int(socket_.pendingDatagramSize()), '\0');
                QHostAddress sender;
                quint16 port = 0;
                socket_.readDatagram(data.data(), data.size(), &sender, &port);
                heard.push_back(data);
                senders.push_back({sender, port});
                for (const QByteArray& reply : replies_)
                    socket_.writeDatagram(reply, sender, port);
            }
        });
    }
    quint16 port() const { return socket_.localPort(); }

    std::vector<QByteArray> heard;
    std::vector<std::pair<QHostAddress, quint16>> senders;

private:
    QUdpSocket socket_;
    QList<QByteArray> replies_;
};

QString named(const QString& name, const QString& ip)
{
    return name + " (" + pairCodeFromIP(ip) + ")";
}

std::string describe(const QList<Service>& services)
{
    std::string text;
    for (const Service& s : services)
        text += "\n  " + s.name.value_or("-").toStdString() + " | " + s.ip.value_or("-").toStdString() + " | "
            + s.uid.value_or("-").toStdString();
    return text;
}

bool inSandbox()
{
    return qEnvironmentVariableIsSet("LC_TEST_SANDBOX") && qEnvironmentVariableIsSet("LC_TEST_BROADCAST_ADDRESS");
}

QHostAddress testBroadcastAddress()
{
    return QHostAddress(qEnvironmentVariable("LC_TEST_BROADCAST_ADDRESS"));
}

constexpr char kNoSandbox[] =
    "broadcasts only inside the private network of scripts/test (LC_TEST_SANDBOX and LC_TEST_BROADCAST_ADDRESS unset)";

} // namespace

class BoardListBeaconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        NsdManager::resetShared();
    }
    void TearDown() override
    {
        NsdManager::resetShared();
        HomeManger::resetShared();
        UserDefaults::resetShared();
        NotificationCenter::defaultCenter().removeAllObservers();
    }
    static QList<Service> board() { return HomeManger::shared().discoveryListArray; }
    static bool listed(const Service& service) { return board().contains(service); }

    test::ManualClockScope clock; // the beacon goes out only when a test moves time
};

TEST_F(BoardListBeaconTest, BeaconGoesOutEverySecondAndBothReplyFormsReachTheList)
{
    if (!inSandbox())
        GTEST_SKIP() << kNoSandbox;
    Responder responder({R"({"type":"lumacaster2","name":"Board A","uid":"ua"})",
                         R"({"hostName":"Board B","hostIp":"10.201.0.77","uid":"ub"})"});
    BoardList list(BoardList::BeaconSettings{testBroadcastAddress(), 0, responder.port()});
    list.startBroadcast();
    ASSERT_NE(list.broadcastSender(), nullptr);
    EXPECT_TRUE(list.isBroadcasting());

    clock.clock.advance(999ms);
    test::pump(50);
    EXPECT_TRUE(responder.heard.empty());
    clock.clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return responder.heard.size() == 1; }));
    EXPECT_EQ(responder.heard[0], kWord);
    EXPECT_EQ(responder.senders[0].first, QHostAddress("10.201.0.1"));
    EXPECT_EQ(responder.senders[0].second, list.broadcastSender()->localPort());

    const Service a{named("Board A", "10.201.0.1"), "10.201.0.1", "ua"};
    const Service b{named("Board B", "10.201.0.77"), "10.201.0.77", "ub"};
    ASSERT_TRUE(test::waitUntil([&] { return listed(a) && listed(b); }));

    clock.clock.advance(3000ms);
    ASSERT_TRUE(test::waitUntil([&] { return responder.heard.size() == 4; }));
    for (const QByteArray& word : responder.heard)
        EXPECT_EQ(word, kWord);
    test::pump(50);
    EXPECT_EQ(board().size(), 2);

    list.stopBroadcast();
    clock.clock.advance(2000ms);
    test::pump(50);
    EXPECT_EQ(responder.heard.size(), 4u);
}

TEST_F(BoardListBeaconTest, BadDatagramsNeverCloseOrStallDiscovery)
{
    // Loopback only: the beacon itself never fires here.
    BoardList list(BoardList::BeaconSettings{QHostAddress(QHostAddress::LocalHost), 0, std::nullopt});
    list.startBroadcast();
    ASSERT_NE(list.broadcastSender(), nullptr);
    const quint16 port = list.broadcastSender()->localPort();
    test::LogCapture log;
    QUdpSocket peer;
    for (const QByteArray& bad : {QByteArray(), QByteArray(5000, 'x'), QByteArray("not json at all"),
                                  QByteArray(R"({"type":"somethingElse","name":"X"})"), QByteArray("\xc3\x28\xa0\xa1"),
                                  QByteArray(R"({"type":"lumacaster2","name":["X"]})"), QByteArray("null")})
        peer.writeDatagram(bad, QHostAddress::LocalHost, port);
    peer.writeDatagram(R"({"type":"lumacaster2","name":"Good"})", QHostAddress::LocalHost, port);
    const Service good{named("Good", "127.0.0.1"), "127.0.0.1", std::nullopt};
    ASSERT_TRUE(test::waitUntil([&] { return listed(good); }));
    EXPECT_EQ(board().size(), 1);
    EXPECT_TRUE(list.broadcastSender()->isOpen());
    EXPECT_EQ(list.broadcastSender()->localPort(), port);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
}

TEST_F(BoardListBeaconTest, ASecondBindFailureIsReportedAndTheListGoesOn)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    const BoardList::BeaconSettings loopback{QHostAddress(QHostAddress::LocalHost), 0, peer.localPort()};
    BoardList first(loopback);
    first.startBroadcast();
    ASSERT_NE(first.broadcastSender(), nullptr);

    test::LogCapture log;
    BoardList second(BoardList::BeaconSettings{loopback.destination, first.broadcastSender()->localPort(),
                                                       peer.localPort()});
    second.startBroadcast();
    EXPECT_TRUE(log.contains("Error: bindSocketFailed"));
    EXPECT_EQ(second.broadcastSender(), nullptr);
    EXPECT_TRUE(second.isBroadcasting());
    clock.clock.advance(1000ms); // only the first one sends
    ASSERT_TRUE(test::waitUntil([&] { return peer.hasPendingDatagrams(); }));
    EXPECT_EQ(peer.receiveDatagram().senderPort(), first.broadcastSender()->localPort());
    test::pump(50);
    EXPECT_FALSE(peer.hasPendingDatagrams());
    second.checkService({"Still works", "10.0.0.1", std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return board().size() == 1; }));
    EXPECT_TRUE(first.broadcastSender()->isOpen());
}

TEST_F(BoardListBeaconTest, BonjourBoardsAppearWithTheirUidAndDisappearWhenUnpublished)
{
    if (!test::AvahiPublisher::available())
        GTEST_SKIP() << "needs the private network of scripts/test (LC_TEST_SANDBOX) with avahi-daemon";
    BoardList list;
    list.restartDiscovery();
    ASSERT_TRUE(test::waitUntil([] { return NsdManager::shared().isBrowsing(); }));

    // Every test board is published by this host, so boards of parallel tests share its addresses and the
    // list keeps one entry per address (with the first uid seen there): check the uid where it is delivered.
    std::vector<Service> delivered;
    auto toList = NsdManager::shared().serviceCallback;
    NsdManager::shared().serviceCallback = [&](const Service& s) {
        delivered.push_back(s);
        toList(s);
    };
    const QString name = test::AvahiPublisher::uniqueName("Board");
    auto board = std::make_unique<test::AvahiPublisher>(name, QStringList{"uid=u-42"});
    const QString expectedName = named(name, "10.201.0.1");
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<Service> now = BoardListBeaconTest::board();
            return std::any_of(now.begin(), now.end(), [&](const Service& s) {
                return s.name == expectedName && s.ip == QStringLiteral("10.201.0.1");
            });
        },
        15000))
        << board->output().toStdString() << describe(BoardListBeaconTest::board());
    EXPECT_TRUE(std::any_of(delivered.begin(), delivered.end(), [&](const Service& s) {
        return s == Service{name, "10.201.0.1", "u-42"};
    }));

    board.reset();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QList<Service> now = BoardListBeaconTest::board();
            return std::none_of(now.begin(), now.end(),
                                [&](const Service& s) { return s.name.value_or("").startsWith(name); });
        },
        15000));
}

TEST_F(BoardListBeaconTest, WithoutAvahiBonjourSaysSoAndBroadcastStillFindsBoards)
{
    if (!inSandbox())
        GTEST_SKIP() << kNoSandbox;
    test::SystemBusWithoutAvahi bus;
    if (!bus.started())
        GTEST_SKIP() << "dbus-daemon is not installed";
    test::LogCapture log;
    Responder responder({R"({"type":"lumacaster2","name":"Lonely","uid":"ul"})"});
    BoardList list(BoardList::BeaconSettings{testBroadcastAddress(), 0, responder.port()});
    list.restartDiscovery();
    list.startBroadcast();
    ASSERT_TRUE(test::waitUntil([] { return NsdManager::shared().isBrowsing(); }));
    EXPECT_TRUE(NsdManager::shared().unavailableReason().contains("Avahi daemon is not running"));
    EXPECT_TRUE(log.contains("Avahi daemon is not running"));

    clock.clock.advance(1000ms);
    const Service lonely{named("Lonely", "10.201.0.1"), "10.201.0.1", "ul"};
    EXPECT_TRUE(test::waitUntil([&] { return listed(lonely); }));
}
