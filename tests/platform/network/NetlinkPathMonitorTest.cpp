#include "platform/network/NetlinkPathMonitor.h"
#include "PrivateNetwork.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace lc;

using test::ip;

// Adds and removes a veth pair, on a network of its own: the other tests' programs watch theirs.
TEST(NetlinkPathMonitor, ReportsEveryLinkChange)
{
    QString why;
    if (!test::enterPrivateNetwork(&why))
        GTEST_SKIP() << why.toStdString();
    NetlinkPathMonitor monitor;
    int updates = 0;
    ASSERT_TRUE(monitor.start([&] { ++updates; }));
    // The current path comes first.
    ASSERT_TRUE(test::waitUntil([&] { return updates == 1; }));
    test::pump(50);
    const int before = updates;

    const QString name = QStringLiteral("lcpm%1").arg(getpid() % 100000);
    ASSERT_TRUE(ip({"link", "add", name, "type", "veth", "peer", "name", name + "p"}));
    EXPECT_TRUE(test::waitUntil([&] { return updates > before; }));

    test::pump(50);
    const int afterAdd = updates;
    ASSERT_TRUE(ip({"link", "set", name, "up"}));
    EXPECT_TRUE(test::waitUntil([&] { return updates > afterAdd; }));

    test::pump(50);
    const int afterUp = updates;
    ASSERT_TRUE(ip({"link", "del", name}));
    EXPECT_TRUE(test::waitUntil([&] { return updates > afterUp; }));

    monitor.stop();
    test::pump(50);
    const int stopped = updates;
    ASSERT_TRUE(ip({"link", "add", name, "type", "veth", "peer", "name", name + "p"}));
    test::pump(200);
    EXPECT_EQ(updates, stopped);
    ip({"link", "del", name});
}

TEST(NetlinkPathMonitor, StartsWithTheCurrentPathAndStopsCleanly)
{
    NetlinkPathMonitor monitor;
    int updates = 0;
    ASSERT_TRUE(monitor.start([&] { ++updates; }));
    monitor.stop();
    test::pump(50);
    EXPECT_EQ(updates, 0);
    ASSERT_TRUE(monitor.start([&] { ++updates; }));
    EXPECT_TRUE(test::waitUntil([&] { return updates == 1; }));
}
