// Browses for real through the Avahi daemon that scripts/test starts inside its private namespaces;
// boards are played by avahi-publish.

#include "platform/network/AvahiBonjourBrowser.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lc;

namespace {

const QString kBoardType = QStringLiteral("_quillpath._tcp");

// A unique name, so that parallel test programs on the same daemon never see each other's boards.
QString uniqueName(const QString& base)
{
    return QStringLiteral("%1 %2-%3").arg(base).arg(QCoreApplication::applicationPid()).arg(std::rand() % 100000);
}

class Publisher {
public:
    Publisher(const QString& name, const QStringList& txt)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("avahi-publish"), QStringList{"-s", name, kBoardType, "8888"} + txt);
    }
    ~Publisher() { stop(); }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        process.waitForFinished(5000);
    }
    QProcess process;
};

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

bool sandboxWithAvahi()
{
    return qEnvironmentVariableIsSet("LC_TEST_SANDBOX") && !QStandardPaths::findExecutable("avahi-publish").isEmpty();
}

} // namespace

TEST(AvahiBonjourBrowser, FindsResolvesAndLosesAPublishedBoard)
{
    if (!sandboxWithAvahi())
        GTEST_SKIP() << "needs the private network of scripts/test (LC_TEST_SANDBOX) with avahi-daemon";
    AvahiBonjourBrowser browser;
    ASSERT_TRUE(test::waitUntil([&] { return browser.unavailableReason().isEmpty(); }))
        << browser.unavailableReason().toStdString();
    Seen seen;
    browser.browse(kBoardType + ".", QString(), listenerFor(seen));

    const QString name = uniqueName(QStringLiteral("Räum 5"));
    Publisher board(name, {"uid=abc123", "flag", "empty="});
    ASSERT_TRUE(test::waitUntil([&] { return seen.foundNamed(name, 0).has_value(); }, 15000))
        << board.process.readAll().toStdString();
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
    if (!sandboxWithAvahi())
        GTEST_SKIP() << "needs the private network of scripts/test (LC_TEST_SANDBOX) with avahi-daemon";
    AvahiBonjourBrowser browser;
    Seen seen;
    browser.browse(kBoardType + ".", QString(), listenerFor(seen));
    browser.stopBrowsing();
    const QString name = uniqueName(QStringLiteral("Quiet"));
    Publisher board(name, {});
    test::pump(3000);
    EXPECT_FALSE(seen.foundNamed(name, 0).has_value());
}

TEST(AvahiBonjourBrowser, SaysClearlyWhenTheDaemonIsNotRunning)
{
    // A system bus of our own on which no Avahi daemon runs.
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    const QByteArray previous = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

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

    if (previous.isEmpty())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous);
    bus.terminate();
    bus.waitForFinished(5000);
}
