#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lc;

namespace {

struct Recorded {
    QString name;
    QVariantMap userInfo;
    QThread* thread;
};

} // namespace

TEST(NotificationCenter, DeliversByNameWithUserInfoOnThePostingThread)
{
    NotificationCenter center;
    std::vector<Recorded> seen;
    int observer = 0;
    center.addObserver(&observer, "SocketConnected", [&](const Notification& n) {
        seen.push_back({n.name, n.userInfo, QThread::currentThread()});
    });

    center.post("SocketConnectFailed");
    center.post("SocketConnected", {{"ip", "10.0.0.5"}});

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "SocketConnected");
    EXPECT_EQ(seen[0].userInfo.value("ip").toString(), "10.0.0.5");
    EXPECT_EQ(seen[0].thread, QThread::currentThread());
}

TEST(NotificationCenter, MainQueueObserversRunOnTheMainThreadInPostingOrder)
{
    NotificationCenter center;
    std::vector<Recorded> seen;
    int observer = 0;
    center.addObserver(&observer, "", [&](const Notification& n) {
        seen.push_back({n.name, n.userInfo, QThread::currentThread()});
    }, Delivery::MainQueue);

    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            center.post("n" + QString::number(i));
    });
    poster.join();
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[i].name, "n" + QString::number(i));
        EXPECT_EQ(seen[i].thread, QCoreApplication::instance()->thread());
    }
}

TEST(NotificationCenter, PostingThreadObserversRunOnTheBackgroundThread)
{
    NotificationCenter center;
    std::atomic<bool> onPoster{false};
    std::thread::id posterId;
    int observer = 0;
    center.addObserver(&observer, "x", [&](const Notification&) {
        onPoster = std::this_thread::get_id() == posterId;
    });
    std::thread poster([&] {
        posterId = std::this_thread::get_id();
        center.post("x");
    });
    poster.join();
    EXPECT_TRUE(onPoster);
}

TEST(NotificationCenter, RemovalByTokenObserverAndNameStopsDeliveryIncludingQueuedOnes)
{
    NotificationCenter center;
    int a = 0, b = 0;
    int countA = 0, countB = 0, countToken = 0;
    center.addObserver(&a, "x", [&](const Notification&) { ++countA; }, Delivery::MainQueue);
    center.addObserver(&a, "y", [&](const Notification&) { ++countA; });
    center.addObserver(&b, "x", [&](const Notification&) { ++countB; });
    const auto token = center.addObserver(&b, "y", [&](const Notification&) { ++countToken; });

    // Posted from another thread, so the main-queue delivery is still pending when the observer goes.
    std::thread([&] { center.post("x"); }).join();
    center.removeObserver(&a, "x");
    center.removeObserver(token);
    test::pump(20);
    EXPECT_EQ(countA, 0);
    EXPECT_EQ(countB, 1);

    center.post("y");
    EXPECT_EQ(countA, 1);
    EXPECT_EQ(countToken, 0);

    center.removeObserver(&a);
    center.post("y");
    center.post("x");
    EXPECT_EQ(countA, 1);
    EXPECT_EQ(countB, 2);
    EXPECT_EQ(center.observerCount(), 1);
}

TEST(NotificationCenter, ObserverMayRemoveItselfAndOthersWhileBeingNotified)
{
    NotificationCenter center;
    int a = 0, b = 0;
    int countB = 0;
    center.addObserver(&a, "x", [&](const Notification&) { center.removeObserver(&b); });
    center.addObserver(&b, "x", [&](const Notification&) { ++countB; });
    center.post("x");
    EXPECT_EQ(countB, 0);
}

TEST(NotificationCenter, ObservationsEndWithTheirOwner)
{
    NotificationCenter center;
    int count = 0;
    {
        Observations observations(center);
        observations.add("x", [&](const Notification&) { ++count; }, Delivery::PostingThread);
        center.post("x");
    }
    center.post("x");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationCenter, ObserversOfOneNameAndOfEveryNameAreCalledInTheOrderAdded)
{
    NotificationCenter center;
    QStringList calls;
    int observer = 0;
    const auto record = [&](const QString& who) { return [&calls, who](const Notification& n) { calls.append(who + ":" + n.name); }; };
    center.addObserver(&observer, "x", record("x1"));
    center.addObserver(&observer, {}, record("all1"));
    center.addObserver(&observer, "y", record("y1"));
    center.addObserver(&observer, "x", record("x2"));
    center.addObserver(&observer, {}, record("all2"));

    center.post("x");
    center.post("y");
    center.post("z");
    EXPECT_EQ(calls, (QStringList{"x1:x", "all1:x", "x2:x", "all2:x", "all1:y", "y1:y", "all2:y", "all1:z", "all2:z"}));

    // Removing by name leaves the other names and the observers of every name.
    center.removeObserver(&observer, "x");
    calls.clear();
    center.post("x");
    center.post("y");
    EXPECT_EQ(calls, (QStringList{"all1:x", "all2:x", "all1:y", "y1:y", "all2:y"}));
    EXPECT_EQ(center.observerCount(), 3);
}

TEST(NotificationCenter, PostsAboutASubjectReachOnlyObserversThatTakeItAndBuildUserInfoOnlyForThem)
{
    NotificationCenter center;
    QStringList calls;
    int observer = 0;
    const auto record = [&](const QString& who) {
        return [&calls, who](const Notification& n) { calls.append(who + ":" + n.userInfo.value("type").toString()); };
    };
    center.addObserver(&observer, "message", record("ab"), Delivery::PostingThread, {"a", "b"});
    center.addObserver(&observer, "message", record("any"), Delivery::PostingThread, {});
    center.addObserver(&observer, "message", record("c"), Delivery::PostingThread, {"c"});
    int made = 0;
    const auto postAbout = [&](const QString& subject) {
        center.postAbout("message", subject, [&] {
            ++made;
            return QVariantMap{{"type", subject}};
        });
    };

    postAbout("a");
    postAbout("c");
    postAbout("z");
    EXPECT_EQ(calls, (QStringList{"ab:a", "any:a", "any:c", "c:c", "any:z"}));
    EXPECT_EQ(made, 3);

    // Without an observer that takes it, the user info is never made.
    center.removeObserver(&observer);
    center.addObserver(&observer, "message", record("ab"), Delivery::PostingThread, {"a", "b"});
    calls.clear();
    made = 0;
    postAbout("z");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(made, 0);
    postAbout("b");
    EXPECT_EQ(calls, QStringList{"ab:b"});
    EXPECT_EQ(made, 1);

    // A post that names no subject reaches every observer of the name.
    calls.clear();
    center.post("message", {{"type", "z"}});
    EXPECT_EQ(calls, QStringList{"ab:z"});
}
