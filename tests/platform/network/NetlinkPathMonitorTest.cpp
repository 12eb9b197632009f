#include "platform/network/NetlinkPathMonitor.h"
#include "PrivateNetwork.h"
#include "TestUtil.h"

#include <QCoreApplication>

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
    // A monitor that still runs is the witness: the kernel hands a change to every listening socket at
    // once, so once the witness has its report, a monitor that had not stopped would have its own too.
    NetlinkPathMonitor witness;
    int witnessed = 0;
    ASSERT_TRUE(witness.start([&] { ++witnessed; }));
    ASSERT_TRUE(test::waitUntil([&] { return witnessed == 1; }));
    const int stopped = updates;
    ASSERT_TRUE(ip({"link", "add", name, "type", "veth", "peer", "name", name + "p"}));
    EXPECT_TRUE(test::waitUntil([&] { return witnessed > 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, stopped);
    ip({"link", "del", name});
}

TEST(NetlinkPathMonitor, StartsWithTheCurrentPathAndStopsCleanly)
{
    NetlinkPathMonitor monitor;
    int updates = 0;
    ASSERT_TRUE(monitor.start([&] { ++updates; }));
    monitor.stop();
    // The witness's first report is queued after the stopped monitor's would have been.
    NetlinkPathMonitor witness;
    bool witnessed = false;
    ASSERT_TRUE(witness.start([&] { witnessed = true; }));
    ASSERT_TRUE(test::waitUntil([&] { return witnessed; }));
    EXPECT_EQ(updates, 0);
    witness.stop();
    ASSERT_TRUE(monitor.start([&] { ++updates; }));
    EXPECT_TRUE(test::waitUntil([&] { return updates == 1; }));
}
