// What the board lists take in from the network, as tables: the reply forms, Bonjour names and the merge
// by address.

#include "app/core/BoardListMerge.h"
#include "app/core/PairCode.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

QString titled(const QString& name, const QString& ip)
{
    return name + QStringLiteral(" (") + pairCodeFromIP(ip) + QStringLiteral(")");
}

TEST(BoardListMerge, RepliesNameTheSenderAndTheBoardTheyDescribe)
{
    struct Row {
        const char* datagram;
        QList<Service> expected;
    };
    const QString sender = QStringLiteral("10.1.2.3");
    const Row rows[] = {
        {R"({"type":"lumacaster2","name":"Room 5","uid":"u5"})", {Service{titled("Room 5", sender), sender, "u5"}}},
        {R"({"type":"lumacaster2","name":"Room 5"})", {Service{titled("Room 5", sender), sender, std::nullopt}}},
        {R"({"hostName":"Hall","hostIp":"10.1.2.9","uid":"uh"})",
         {Service{titled("Hall", "10.1.2.9"), QStringLiteral("10.1.2.9"), "uh"}}},
        {R"({"type":"other","name":"Room 5"})", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.datagram);
        EXPECT_EQ(servicesFromDiscoveryReply(sender, QByteArray(row.datagram)), row.expected);
    }
    // A sender without a pair code (not IPv4) is not listed by the first form.
    EXPECT_TRUE(servicesFromDiscoveryReply(QStringLiteral("::1"), R"({"type":"lumacaster2","name":"X"})").isEmpty());
}

TEST(BoardListMerge, BonjourBoardsCarryThePairCodeOfTheirAddress)
{
    EXPECT_EQ(bonjourBoard(Service{"Studio", "10.0.0.4", "us"}), (Service{titled("Studio", "10.0.0.4"), "10.0.0.4", "us"}));
    EXPECT_EQ(bonjourBoard(Service{"Studio", "fe80::1", std::nullopt}).name, QStringLiteral("Studio ()"));
}

TEST(BoardListMerge, MergeByAddress)
{
    QList<Service> list{{"A (1)", "10.0.0.1", "ua"}, {"B (2)", "10.0.0.2", "ub"}};
    const ServiceMerge same = mergeService(list, Service{"A (1)", "10.0.0.1", "ua"});
    EXPECT_FALSE(same.changed());
    const ServiceMerge renamed = mergeService(list, Service{"A2 (1)", "10.0.0.1", "ua"});
    EXPECT_TRUE(renamed.renamed);
    EXPECT_FALSE(renamed.appended);
    EXPECT_EQ(list.at(0).name, QStringLiteral("A2 (1)"));
    const ServiceMerge added = mergeService(list, Service{"C (3)", "10.0.0.3", std::nullopt});
    EXPECT_TRUE(added.appended);
    EXPECT_EQ(list.size(), 3);
}

} // namespace
} // namespace lc
