#include "app/channel/NsdManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/network/ScriptedBonjourBrowser.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace std::chrono_literals;

namespace {

const QString kType = QString::fromLatin1(NsdManager::kBoardServiceType);

BonjourInstance board(const QString& name, int interfaceIndex = 2)
{
    return BonjourInstance{name, kType, QStringLiteral("local"), interfaceIndex, 0};
}

BonjourResolution at(const QString& ip, std::vector<BonjourTxtEntry> txt = {{"uid", QByteArray("u-1")}})
{
    BonjourResolution resolution;
    resolution.addresses = {ip};
    resolution.port = 8888;
    resolution.hasTxt = true;
    resolution.txt = std::move(txt);
    return resolution;
}

class NsdManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NsdManager::resetShared();
        auto owned = std::make_unique<ScriptedBonjourBrowser>();
        browser = owned.get();
        nsd().setBrowser(std::move(owned));
        nsd().serviceCallback = [this](const Service& s) { found.push_back(s); };
        nsd().serviceRemoveCallback = [this](const Device& d) { removed.push_back(d); };
    }
    void TearDown() override
    {
        NsdManager::resetShared();
        NotificationCenter::defaultCenter().removeAllObservers();
    }
    static NsdManager& nsd() { return NsdManager::shared(); }

    ScriptedBonjourBrowser* browser = nullptr;
    std::vector<Service> found;
    std::vector<Device> removed;
};

} // namespace

TEST_F(NsdManagerTest, BrowsesTheBoardTypeOrAirPlayInTheDefaultDomain)
{
    nsd().startBrowsing(false);
    EXPECT_TRUE(browser->isBrowsing());
    EXPECT_EQ(browser->browsedType(), QStringLiteral("_quillpath._tcp."));
    EXPECT_EQ(browser->browsedDomain(), QString());
    nsd().startBrowsing(true);
    EXPECT_EQ(browser->browsedType(), QStringLiteral("_airplay._tcp."));
    EXPECT_EQ(browser->browseCount(), 2);
}

TEST_F(NsdManagerTest, ResolvedInstanceIsDeliveredWithAddressAndUid)
{
    browser->setResolution("Room 5", at("192.168.1.20"));
    nsd().startBrowsing(false);
    browser->announce(board("Room 5"));
    ASSERT_TRUE(test::waitUntil([&] { return found.size() == 1; }));
    EXPECT_EQ(found[0], (Service{"Room 5", "192.168.1.20", "u-1"}));
    ASSERT_EQ(nsd().devices().size(), 1);
    const Device& device = nsd().devices().first();
    EXPECT_EQ(device.name, "Room 5");
    EXPECT_EQ(device.ip, "192.168.1.20");
    EXPECT_EQ(device.uid, "u-1");
    EXPECT_EQ(device.status, MainControlStatus::connected);
    EXPECT_FALSE(device.annotation);
    EXPECT_FALSE(device.touch);
    EXPECT_TRUE(device.visible);
    EXPECT_EQ(device.isRemoteUser, false);
    EXPECT_EQ(nsd().services().size(), 1u);
}

TEST_F(NsdManagerTest, UidComesOnlyFromANonEmptyTextUidEntry)
{
    struct Case {
        const char* label;
        bool hasTxt;
        std::vector<BonjourTxtEntry> txt;
        std::optional<QString> uid;
        bool warns;
    };
    const std::vector<Case> cases{
        {"plain", true, {{"uid", QByteArray("abc")}}, QString("abc"), false},
        {"among others", true, {{"model", QByteArray("x")}, {"uid", QByteArray("abc")}}, QString("abc"), false},
        {"empty value", true, {{"uid", QByteArray("")}}, std::nullopt, false},
        {"key without equals sign", true, {{"uid", std::nullopt}}, std::nullopt, true},
        {"other case", true, {{"UID", QByteArray("abc")}}, std::nullopt, false},
        {"value not UTF-8", true, {{"uid", QByteArray("\xff\xfe")}}, std::nullopt, false},
        {"key not UTF-8", true, {{QByteArray("\xff"), QByteArray("abc")}}, std::nullopt, false},
        {"no TXT data", false, {}, std::nullopt, false},
    };
    nsd().startBrowsing(false);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::LogCapture log;
        found.clear();
        BonjourResolution resolution = at(QStringLiteral("10.0.0.%1").arg(++index), c.txt);
        resolution.hasTxt = c.hasTxt;
        browser->setResolution(c.label, resolution);
        browser->announce(board(c.label));
        ASSERT_TRUE(test::waitUntil([&] { return found.size() == 1; }));
        EXPECT_EQ(found[0].uid, c.uid);
        EXPECT_EQ(log.contains("[NsdManager] TXT Record key uid has NSNull value"), c.warns);
    }
}

TEST_F(NsdManagerTest, SameAddressTwiceKeepsOneRecordAndCallsBackEachTime)
{
    browser->setResolution("Room 5", at("192.168.1.20"));
    nsd().startBrowsing(false);
    browser->announce(board("Room 5", 2));
    browser->announce(board("Room 5", 3));
    ASSERT_TRUE(test::waitUntil([&] { return found.size() == 2; }));
    EXPECT_EQ(nsd().devices().size(), 1);
    EXPECT_EQ(nsd().services().size(), 2u);
}

TEST_F(NsdManagerTest, NoAddressesMeansNothingDelivered)
{
    BonjourResolution empty = at("x");
    empty.addresses.clear();
    browser->setResolution("Ghost", empty);
    nsd().startBrowsing(false);
    browser->announce(board("Ghost"));
    ASSERT_TRUE(test::waitUntil([&] { return browser->pendingResolves().empty() && nsd().services().size() == 1; }));
    test::pump(20);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(nsd().devices().isEmpty());
}

TEST_F(NsdManagerTest, RemovingANameDropsEveryRecordOfItAndReportsEachAddress)
{
    nsd().startBrowsing(false);
    browser->announce(board("Twin", 2));
    browser->announce(board("Twin", 3));
    browser->announce(board("Other", 2));
    ASSERT_TRUE(test::waitUntil([&] { return browser->pendingResolves().size() == 3; }));
    const auto pending = browser->pendingResolves();
    browser->completeResolve(pending[0].id, at("10.0.0.1"));
    browser->completeResolve(pending[1].id, at("10.0.0.2"));
    browser->completeResolve(pending[2].id, at("10.0.0.3"));
    ASSERT_EQ(nsd().devices().size(), 3);

    browser->withdraw(board("Twin", 2));
    ASSERT_TRUE(test::waitUntil([&] { return !removed.empty(); }));
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].ip, "10.0.0.1");
    EXPECT_EQ(removed[1].ip, "10.0.0.2");
    ASSERT_EQ(nsd().devices().size(), 1);
    EXPECT_EQ(nsd().devices().first().name, "Other");
    EXPECT_EQ(nsd().services().size(), 2u);

    // The same name from the other interface: nothing left to report.
    browser->withdraw(board("Twin", 3));
    test::pump(20);
    EXPECT_EQ(removed.size(), 2u);
}

// A board shows under its name made safe to read (control characters replaced, a long one cut); its
// withdrawal names it as it was announced, and must still take it off the list.
TEST_F(NsdManagerTest, ABoardWhoseNameIsShownCleanedGoesWhenItsAnnouncedNameIsWithdrawn)
{
    const QString names[] = {QStringLiteral("Room\u0007 12"), QString(300, QLatin1Char('x')),
                             QStringLiteral("\u202egpj.exe")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(20).toStdString());
        found.clear();
        removed.clear();
        nsd().startBrowsing(false);
        browser->announce(board(name));
        ASSERT_TRUE(test::waitUntil([&] { return !browser->pendingResolves().empty(); }));
        browser->completeResolve(browser->pendingResolves().front().id, at("10.0.0.7"));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NE(found.front().name, name);
        browser->withdraw(board(name));
        ASSERT_TRUE(test::waitUntil([&] { return !removed.empty(); }));
        EXPECT_EQ(removed.front().ip, "10.0.0.7");
        EXPECT_TRUE(nsd().devices().isEmpty());
        nsd().stop();
    }
}

TEST_F(NsdManagerTest, RemovalOfAnUnresolvedInstanceDeliversNothing)
{
    nsd().startBrowsing(false);
    browser->announce(board("Slow"));
    browser->withdraw(board("Slow"));
    ASSERT_TRUE(test::waitUntil([&] { return nsd().services().empty() && browser->resolveRequests().size() == 1; }));
    test::pump(20);
    EXPECT_TRUE(removed.empty());
}

TEST_F(NsdManagerTest, ResolutionTimesOutAfterFiveSecondsAndAbortsAConnectionAttempt)
{
    test::ManualClockScope clock;
    bool connecting = true;
    int disconnects = 0;
    nsd().setConnectionAttempt({[&] { return connecting; }, [&] { ++disconnects; }, [] { return QStringLiteral("Mute"); }});
    int connectFailed = 0;
    NotificationCenter::defaultCenter().addObserver(this, "SocketConnectFailed",
                                                    [&](const Notification&) { ++connectFailed; });
    test::LogCapture log;
    nsd().startBrowsing(false);
    browser->announce(board("Mute"));
    ASSERT_TRUE(test::waitUntil([&] { return browser->pendingResolves().size() == 1; }));
    const auto id = browser->pendingResolves()[0].id;
    clock.clock.advance(4999ms);
    EXPECT_EQ(disconnects, 0);
    clock.clock.advance(1ms);
    EXPECT_TRUE(log.contains("[NsdManager] didNotResolve"));
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(connectFailed, 1);
    EXPECT_TRUE(browser->pendingResolves().empty());
    // A late answer is not taken any more.
    browser->completeResolve(id, at("10.0.0.9"));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(nsd().services().size(), 1u);
}

TEST_F(NsdManagerTest, AnotherBoardsFailedResolutionLeavesTheAttemptAlone)
{
    // The user connects to "Room 4" (by its code) while another board's record never resolves.
    nsd().setConnectionAttempt({[] { return true; }, [] { ADD_FAILURE() << "disconnected"; },
                                [] { return QStringLiteral("Room 4"); }});
    int connectFailed = 0;
    NotificationCenter::defaultCenter().addObserver(this, "SocketConnectFailed",
                                                    [&](const Notification&) { ++connectFailed; });
    test::LogCapture log;
    browser->setResolution("Broken", std::nullopt, "no such host");
    nsd().startBrowsing(false);
    browser->announce(board("Broken"));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("[NsdManager] didNotResolve"); }));
    EXPECT_EQ(connectFailed, 0);
}

TEST_F(NsdManagerTest, FailedResolutionOutsideAConnectionAttemptOnlyLogs)
{
    nsd().setConnectionAttempt({[] { return false; }, [] { ADD_FAILURE() << "disconnected"; }, {}});
    int connectFailed = 0;
    NotificationCenter::defaultCenter().addObserver(this, "SocketConnectFailed",
                                                    [&](const Notification&) { ++connectFailed; });
    test::LogCapture log;
    browser->setResolution("Broken", std::nullopt, "no such host");
    nsd().startBrowsing(false);
    browser->announce(board("Broken"));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("[NsdManager] didNotResolve"); }));
    EXPECT_EQ(connectFailed, 0);
    EXPECT_TRUE(found.empty());
}

TEST_F(NsdManagerTest, StopReconfirmsEveryInstanceAndForgetsThem)
{
    nsd().startBrowsing(true);
    browser->announce({"Zoë's Board", "_airplay._tcp.", "local", 2, 0});
    ASSERT_TRUE(test::waitUntil([&] { return nsd().services().size() == 1; }));
    nsd().stop();
    EXPECT_FALSE(browser->isBrowsing());
    EXPECT_TRUE(nsd().services().empty());
    EXPECT_TRUE(nsd().devices().isEmpty());
    ASSERT_EQ(browser->reconfirmedRecords().size(), 1u);
    const BonjourRecordCheck& record = browser->reconfirmedRecords()[0];
    EXPECT_EQ(record.fullName, QStringLiteral("_quillpath._tcp.local"));
    EXPECT_EQ(record.interfaceName, QStringLiteral("en0"));
    EXPECT_EQ(record.recordType, 12);
    EXPECT_EQ(record.recordClass, 1);
    EXPECT_EQ(record.data, NsdManager::reconfirmRecordData("Zoë's Board"));
}

TEST(NsdManagerRecord, RecordDataIsTheInstanceNameInDnsWireFormat)
{
    EXPECT_EQ(NsdManager::reconfirmRecordData("Room 5"),
              QByteArray("\x06Room 5\x0a_quillpath\x04_tcp\x05local\x00", 30));
    // "ë" is two bytes in UTF-8: the length octet counts bytes, not characters.
    const QByteArray data = NsdManager::reconfirmRecordData(QString::fromUtf8("Zoë"));
    EXPECT_EQ(data.at(0), 4);
    EXPECT_EQ(data.mid(1, 4), QByteArray("Zo\xc3\xab"));
}

TEST_F(NsdManagerTest, AResolutionThatEndsAfterARestartIsStillDeliveredToTheCurrentCallback)
{
    nsd().startBrowsing(false);
    browser->announce(board("Late"));
    ASSERT_TRUE(test::waitUntil([&] { return browser->pendingResolves().size() == 1; }));
    const auto id = browser->pendingResolves()[0].id;
    nsd().startBrowsing(false);
    std::vector<Service> second;
    nsd().serviceCallback = [&](const Service& s) { second.push_back(s); };
    browser->completeResolve(id, at("10.0.0.7"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(nsd().devices().size(), 1);
}

TEST_F(NsdManagerTest, UnavailableBonjourIsReported)
{
    test::LogCapture log;
    browser->setUnavailable("the Avahi daemon is not running");
    nsd().startBrowsing(false);
    EXPECT_EQ(nsd().unavailableReason(), QStringLiteral("the Avahi daemon is not running"));
    EXPECT_TRUE(log.contains("Avahi daemon is not running"));
}
