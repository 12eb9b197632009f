// Browses for real through the Avahi daemon that scripts/test starts inside its private namespaces;
// boards are played by avahi-publish.

#include "platform/network/AvahiBonjourBrowser.h"
#include "AvahiPublisher.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace lc;

namespace {

using test::AvahiPublisher;

const QString kBoardType = QString::fromLatin1(AvahiPublisher::kBoardType);

struct Seen {
    std::vector<BonjourInstance> found;
    std::vector<BonjourInstance> removed;
    QStringList unavailable;

    std::optional<BonjourInstance> foundNamed(const QString& name, int protocol) const
    {
        for (const auto& instance : found)
            if (instance.name == name && instance.protocol == protocol)
                return instance;
        return std::nullopt;
    }
    bool removedNamed(const QString& name) const
    {
        return std::any_of(removed.begin(), removed.end(), [&](const auto& i) { return i.name == name; });
    }
};

BonjourBrowser::Listener listenerFor(Seen& seen)
{
    return {[&](const BonjourInstance& i) { seen.found.push_back(i); },
            [&](const BonjourInstance& i) { seen.removed.push_back(i); },
            [&](const QString& text) { seen.unavailable.append(text); }};
}

} // namespace

TEST(AvahiBonjourBrowser, FindsResolvesAndLosesAPublishedBoard)
{
    if (!AvahiPublisher::available())
        GTEST_SKIP() << "needs the private network of scripts/test (LC_TEST_SANDBOX) with avahi-daemon";
    AvahiBonjourBrowser browser;
    ASSERT_TRUE(test::waitUntil([&] { return browser.unavailableReason().isEmpty(); }))
        << browser.unavailableReason().toStdString();
    Seen seen;
    browser.browse(kBoardType + ".", QString(), listenerFor(seen));

    const QString name = AvahiPublisher::uniqueName(QStringLiteral("Räum 5"));
    AvahiPublisher board(name, {"uid=abc123", "flag", "empty="});
    ASSERT_TRUE(test::waitUntil([&] { return seen.foundNamed(name, 0).has_value(); }, 15000))
        << board.output().toStdString();
    const BonjourInstance instance = *seen.foundNamed(name, 0);
    EXPECT_EQ(instance.type, kBoardType);
    EXPECT_EQ(instance.domain, QStringLiteral("local"));

    std::optional<BonjourResolution> resolution;
    QString error;
    bool done = false;
    browser.resolve(instance, [&](std::optional<BonjourResolution> r, const QString& e) {
        resolution = std::move(r);
        error = e;
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 10000));
    ASSERT_TRUE(resolution.has_value()) << error.toStdString();
    ASSERT_FALSE(resolution->addresses.isEmpty());
    // Published by this host, so seen on lo as well as on the test network.
    const QString address = resolution->addresses.first();
    EXPECT_TRUE(address == "10.201.0.1" || address == "127.0.0.1") << address.toStdString();
    EXPECT_EQ(resolution->port, 8888);
    ASSERT_TRUE(resolution->hasTxt);
    std::map<QByteArray, std::optional<QByteArray>> txt;
    for (const auto& entry : resolution->txt)
        txt[entry.key] = entry.value;
    EXPECT_EQ(txt.at("uid"), QByteArray("abc123"));
    EXPECT_FALSE(txt.at("flag").has_value());
    EXPECT_EQ(txt.at("empty"), QByteArray());

    board.stop();
    EXPECT_TRUE(test::waitUntil([&] { return seen.removedNamed(name); }, 15000));
    EXPECT_TRUE(seen.unavailable.isEmpty());
}

TEST(AvahiBonjourBrowser, StoppedBrowseReportsNothingMore)
{
    if (!AvahiPublisher::available())
        GTEST_SKIP() << "needs the private network of scripts/test (LC_TEST_SANDBOX) with avahi-daemon";
    AvahiBonjourBrowser browser;
    Seen seen;
    browser.browse(kBoardType + ".", QString(), listenerFor(seen));
    browser.stopBrowsing();
    // A browser that still runs is the witness: once it has found the board and resolved it through the
    // daemon, the daemon told every browser of the board long before.
    AvahiBonjourBrowser witness;
    Seen witnessed;
    witness.browse(kBoardType + ".", QString(), listenerFor(witnessed));
    const QString name = AvahiPublisher::uniqueName(QStringLiteral("Quiet"));
    AvahiPublisher board(name, {});
    ASSERT_TRUE(test::waitUntil([&] { return witnessed.foundNamed(name, 0).has_value(); }, 15000)) << board.output().toStdString();
    bool resolved = false;
    witness.resolve(*witnessed.foundNamed(name, 0), [&](std::optional<BonjourResolution>, const QString&) { resolved = true; });
    ASSERT_TRUE(test::waitUntil([&] { return resolved; }, 10000));
    EXPECT_TRUE(seen.found.empty()) << seen.found.size() << " found after the browse stopped";
}

TEST(AvahiBonjourBrowser, SaysClearlyWhenTheDaemonIsNotRunning)
{
    test::SystemBusWithoutAvahi bus;
    if (!bus.started())
        GTEST_SKIP() << "dbus-daemon is not installed";
    {
        AvahiBonjourBrowser browser;
        EXPECT_TRUE(browser.unavailableReason().contains("not running")) << browser.unavailableReason().toStdString();
        Seen seen;
        browser.browse(kBoardType + ".", QString(), listenerFor(seen));
        ASSERT_EQ(seen.unavailable.size(), 1);
        EXPECT_TRUE(seen.unavailable.first().contains("Avahi daemon is not running"));

        bool done = false;
        QString error;
        browser.resolve(BonjourInstance{"x", kBoardType, "local", -1, 0},
                        [&](std::optional<BonjourResolution> r, const QString& e) {
                            EXPECT_FALSE(r.has_value());
                            error = e;
                            done = true;
                        });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        EXPECT_FALSE(error.isEmpty());
    }
}
