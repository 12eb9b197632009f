#include "platform/network/NetworkRoute.h"

#include "PrivateNetwork.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

QHostAddress towards(const char* address)
{
    return sourceAddressTowards(QHostAddress(QString::fromLatin1(address)));
}

} // namespace

TEST(NetworkRoute, LoopbackGoesFromLoopbackAndANonAddressGoesNowhere)
{
    EXPECT_EQ(towards("127.0.0.1"), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(towards("127.0.0.2"), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(sourceAddressTowards(QHostAddress()).isNull());
}

// Changes routes, so on a network of its own.
TEST(NetworkRoute, FollowsTheRoutingTableAsItChanges)
{
    QString why;
    if (!test::enterPrivateNetwork(&why))
        GTEST_SKIP() << why.toStdString();
    EXPECT_EQ(towards("10.201.0.7"), QHostAddress(QStringLiteral("10.201.0.1")));
    EXPECT_EQ(towards("10.77.0.9"), QHostAddress(QStringLiteral("10.201.0.1")));

    ASSERT_TRUE(test::ip({"link", "add", "lcr0", "type", "veth", "peer", "name", "lcr1"}));
    ASSERT_TRUE(test::ip({"addr", "add", "10.77.0.2/24", "dev", "lcr0"}));
    ASSERT_TRUE(test::ip({"link", "set", "lcr0", "up"}));
    ASSERT_TRUE(test::ip({"link", "set", "lcr1", "up"}));
    EXPECT_EQ(towards("10.77.0.9"), QHostAddress(QStringLiteral("10.77.0.2")));
    EXPECT_EQ(towards("10.201.0.7"), QHostAddress(QStringLiteral("10.201.0.1")));

    ASSERT_TRUE(test::ip({"addr", "del", "10.77.0.2/24", "dev", "lcr0"}));
    EXPECT_EQ(towards("10.77.0.9"), QHostAddress(QStringLiteral("10.201.0.1")));
    ASSERT_TRUE(test::ip({"route", "del", "default"}));
    EXPECT_TRUE(towards("10.77.0.9").isNull());
    EXPECT_EQ(towards("127.0.0.1"), QHostAddress(QStringLiteral("127.0.0.1")));
}
