#include "app/channel/BoardList.h"

#include "app/channel/NsdManager.h"
#include "app/core/HomeManger.h"
#include "app/core/PairCode.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/ScriptedBonjourBrowser.h"
#include "TestUtil.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lc;

namespace {

QString named(const QString& name, const QString& ip)
{
    return name + " (" + pairCodeFromIP(ip) + ")";
}

Service bonjour(const QString& name, const QString& ip, std::optional<QString> uid = std::nullopt)
{
    return Service{name, ip, uid};
}

Device removedDevice(const QString& ip)
{
    Device device;
    device.ip = ip;
    return device;
}

} // namespace

class BoardListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        NsdManager::resetShared();
        auto owned = std::make_unique<ScriptedBonjourBrowser>();
        browser = owned.get();
        NsdManager::shared().setBrowser(std::move(owned));
        list = std::make_unique<BoardList>();
        list->reloadDeviceList = [this] { ++reloads; };
        list->hideProgressIndicator = [this] { ++progressHidden; };
    }
    void TearDown() override
    {
        list.reset();
        NsdManager::resetShared();
        HomeManger::resetShared();
        UserDefaults::resetShared();
        NotificationCenter::defaultCenter().removeAllObservers();
    }

    static void setFavorites(const QStringList& uids)
    {
        UserDefaults::standard().set(settings::kFavoriteListArray, QJsonArray::fromStringList(uids));
    }
    // The list's view hooks run two turns of the main queue after a change: wait for two turns of our own.
    static void drainMainQueue()
    {
        bool drained = false;
        MainQueue::async([&drained] { MainQueue::async([&drained] { drained = true; }); });
        ASSERT_TRUE(test::waitUntil([&drained] { return drained; }));
    }
    static QList<Service> board() { return HomeManger::shared().discoveryListArray; }
    static QStringList names(const QList<Service>& services)
    {
        QStringList result;
        for (const Service& s : services)
            result.append(s.name.value_or("<none>"));
        return result;
    }

    test::ManualClockScope clock; // keeps the beacon silent unless a test moves time
    ScriptedBonjourBrowser* browser = nullptr;
    std::unique_ptr<BoardList> list;
    int reloads = 0;
    int progressHidden = 0;
};

TEST_F(BoardListTest, ResultsMergeIntoOneEntryPerAddress)
{
    struct Step {
        enum Kind { reply, found, lost } kind;
        QString ip;
        QByteArray datagram;
        Service service;
    };
    auto reply = [](const QString& ip, const QByteArray& d) { return Step{Step::reply, ip, d, {}}; };
    auto found = [](const Service& s) { return Step{Step::found, {}, {}, s}; };
    auto lost = [](const QString& ip) { return Step{Step::lost, ip, {}, {}}; };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        QList<Service> expected;
    };
    const QByteArray both = R"({"type":"lumacaster2","name":"Alpha","uid":"u1","hostName":"Beta","hostIp":"10.0.0.9"})";
    const std::vector<Case> cases{
        {"reply naming the board", {reply("10.0.0.5", R"({"type":"lumacaster2","name":"Room 5","uid":"u5"})")},
         {{named("Room 5", "10.0.0.5"), "10.0.0.5", "u5"}}},
        {"reply without uid", {reply("10.0.0.5", R"({"type":"lumacaster2","name":"Room 5"})")},
         {{named("Room 5", "10.0.0.5"), "10.0.0.5", std::nullopt}}},
        {"host-info reply names its own address",
         {reply("10.0.0.1", R"({"hostName":"Lab","hostIp":"10.0.0.7","uid":"u7","type":"other"})")},
         {{named("Lab", "10.0.0.7"), "10.0.0.7", "u7"}}},
        {"both forms at one address: one entry, latest name", {reply("10.0.0.9", both)},
         {{named("Beta", "10.0.0.9"), "10.0.0.9", "u1"}}},
        {"both forms at two addresses: two entries", {reply("10.0.0.8", both)},
         {{named("Alpha", "10.0.0.8"), "10.0.0.8", "u1"}, {named("Beta", "10.0.0.9"), "10.0.0.9", "u1"}}},
        {"new name renames in place",
         {reply("10.0.0.5", R"({"type":"lumacaster2","name":"Old"})"),
          reply("10.0.0.5", R"({"type":"lumacaster2","name":"New"})")},
         {{named("New", "10.0.0.5"), "10.0.0.5", std::nullopt}}},
        {"a changed uid is not taken",
         {reply("10.0.0.5", R"({"type":"lumacaster2","name":"R","uid":"first"})"),
          reply("10.0.0.5", R"({"type":"lumacaster2","name":"R","uid":"second"})")},
         {{named("R", "10.0.0.5"), "10.0.0.5", "first"}}},
        {"broadcast and Bonjour at one address",
         {reply("10.0.0.5", R"({"type":"lumacaster2","name":"Reply"})"), found(bonjour("Instance", "10.0.0.5", "b"))},
         {{named("Instance", "10.0.0.5"), "10.0.0.5", std::nullopt}}},
        {"Bonjour IPv6 address: empty brackets", {found(bonjour("Board", "fe80::1%eth0"))},
         {{"Board ()", "fe80::1%eth0", std::nullopt}}},
        {"Bonjour removal takes the broadcast entry too",
         {reply("10.0.0.5", R"({"type":"lumacaster2","name":"R"})"),
          reply("10.0.0.6", R"({"type":"lumacaster2","name":"S"})"), lost("10.0.0.5")},
         {{named("S", "10.0.0.6"), "10.0.0.6", std::nullopt}}},
        {"datagrams that are no reply",
         {reply("10.0.0.5", ""), reply("10.0.0.5", "not json"), reply("10.0.0.5", "[1,2]"), reply("10.0.0.5", "\"x\""),
          reply("10.0.0.5", QByteArray(5000, '{')), reply("10.0.0.5", "\xff\xfe{}"),
          reply("10.0.0.5", R"({"type":"lumacaster3","name":"R"})"), reply("10.0.0.5", R"({"type":"lumacaster2","name":""})"),
          reply("10.0.0.5", R"({"type":"lumacaster2","name":5})"), reply("10.0.0.5", R"({"hostName":"H","hostIp":"host.local"})"),
          reply("10.0.0.5", R"({"hostName":"","hostIp":"10.0.0.5"})")},
         {}},
        {"reply from an address without pair code", {reply("::1", R"({"type":"lumacaster2","name":"R"})")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HomeManger::shared().discoveryListArray.clear();
        for (const Step& step : c.steps) {
            if (step.kind == Step::reply)
                list->handleDiscoveryReply(step.ip, 20002, step.datagram);
            else if (step.kind == Step::found)
                list->bonjourServiceFound(step.service);
            else
                list->bonjourServiceRemoved(removedDevice(step.ip));
        }
        test::pump();
        EXPECT_EQ(board(), c.expected) << names(board()).join(", ").toStdString();
    }
}

TEST_F(BoardListTest, OnlyNewEntriesAndRenamesReloadTheTable)
{
    list->checkService({"A", "10.0.0.1", std::nullopt});
    drainMainQueue();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(progressHidden, 1);
    list->checkService({"A", "10.0.0.1", "other uid"});
    drainMainQueue();
    EXPECT_EQ(reloads, 1);
    list->checkService({"B", "10.0.0.1", std::nullopt});
    drainMainQueue();
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(board().size(), 1);
}

TEST_F(BoardListTest, FilterMatchesNamesAndPairCodesIgnoringCase)
{
    const QString room = named("Meeting ROOM 2", "192.168.1.100");
    const QString lab = named("Lab", "10.0.0.6");
    const QString hall = named("Hall", "172.16.0.7");
    const QString code = pairCodeFromIP("192.168.1.100");
    list->checkService({room, "192.168.1.100", std::nullopt});
    list->checkService({lab, "10.0.0.6", std::nullopt});
    list->checkService({hall, "172.16.0.7", std::nullopt});
    struct Case {
        QString filter;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"room", {room}},
        {code, {room}},
        {code.toLower().mid(2, 5), {room}},
        {"", {hall, lab, room}},
        {"ll", {hall}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        list->setFilterText(c.filter);
        list->filterDevices();
        EXPECT_EQ(names(list->filterPeerListArray()), c.expected);
    }
}

TEST_F(BoardListTest, FavouritesComeFirstThenNamesIgnoringCase)
{
    struct Case {
        const char* label;
        QStringList favorites;
        QList<Service> input;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"favourite b before plain A", {"ub"}, {{"A", "1", "ua"}, {"b", "2", "ub"}}, {"b", "A"}},
        {"both favourites", {"ua", "ub"}, {{"b", "2", "ub"}, {"A", "1", "ua"}}, {"A", "b"}},
        {"neither favourite", {}, {{"b", "2", "ub"}, {"A", "1", "ua"}}, {"A", "b"}},
        {"no uid is never a favourite", {""}, {{"A", "1", std::nullopt}, {"b", "2", ""}}, {"b", "A"}},
        {"missing name sorts as empty", {}, {{"a", "1", std::nullopt}, {std::nullopt, "2", std::nullopt}},
         {"<none>", "a"}},
        {"equal names keep their order", {}, {{"x", "1", "first"}, {"X", "2", "second"}, {"x", "3", "third"}},
         {"x", "X", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setFavorites(c.favorites);
        QList<Service> services = c.input;
        sortServicesByFavorite(services);
        EXPECT_EQ(names(services), c.expected);
    }
    // The list itself is kept in this order by every filter pass.
    setFavorites({"uz"});
    HomeManger::shared().discoveryListArray.clear();
    list->checkService({"Alpha", "10.0.0.1", std::nullopt});
    list->checkService({"Zulu", "10.0.0.2", "uz"});
    test::pump();
    EXPECT_EQ(names(board()), (QStringList{"Zulu", "Alpha"}));
}

TEST_F(BoardListTest, TableShowsTheFilteredListWhileTheFilterIsOpen)
{
    setFavorites({"u2"});
    list->checkService({"One", "10.0.0.1", "u1"});
    list->checkService({"Two", "10.0.0.2", "u2"});
    test::pump();
    EXPECT_EQ(list->numberOfRows(), 2);
    EXPECT_EQ(list->serviceAt(0)->name, "Two");
    EXPECT_TRUE(list->showsFavorite(0));
    EXPECT_FALSE(list->showsFavorite(1));
    EXPECT_FALSE(list->serviceAt(2).has_value());
    EXPECT_FALSE(list->serviceAt(-1).has_value());

    std::vector<bool> panel;
    list->toggleFilterPanel = [&](bool open) { panel.push_back(open); };
    list->openFilter();
    test::pump();
    list->setFilterText("one");
    list->filterDevices();
    EXPECT_TRUE(list->isFiltering());
    EXPECT_EQ(list->numberOfRows(), 1);
    EXPECT_EQ(list->serviceAt(0)->name, "One");
    list->closeFilter();
    test::pump();
    EXPECT_FALSE(list->isFiltering());
    EXPECT_EQ(list->filterText(), QString());
    EXPECT_EQ(list->numberOfRows(), 2);
    EXPECT_EQ(panel, (std::vector<bool>{true, false}));
}

TEST_F(BoardListTest, RestartEmptiesTheListAndTakesBackTheBonjourCallbacks)
{
    list->checkService({"Old", "10.0.0.1", std::nullopt});
    test::pump();
    NsdManager::shared().serviceCallback = [](const Service&) { ADD_FAILURE() << "home page callback"; };
    list->restartDiscovery();
    EXPECT_TRUE(board().isEmpty());
    test::pump();
    EXPECT_TRUE(browser->isBrowsing());
    EXPECT_EQ(browser->browsedType(), QStringLiteral("_quillpath._tcp."));
    EXPECT_GE(progressHidden, 1);

    BonjourResolution resolution;
    resolution.addresses = {"10.0.0.4"};
    resolution.hasTxt = true;
    resolution.txt = {{"uid", QByteArray("u4")}};
    browser->setResolution("Board", resolution);
    const BonjourInstance instance{"Board", "_quillpath._tcp.", "local", 2, 0};
    browser->announce(instance);
    ASSERT_TRUE(test::waitUntil([&] { return board().size() == 1; }));
    EXPECT_EQ(board().first(), (Service{named("Board", "10.0.0.4"), "10.0.0.4", "u4"}));
    browser->withdraw(instance);
    ASSERT_TRUE(test::waitUntil([&] { return board().isEmpty(); }));

    // Results that arrive after the list is gone are dropped.
    browser->announce(instance);
    list.reset();
    test::pump(20);
    EXPECT_TRUE(board().isEmpty());
}
