// The allow list while a display cast runs, against the fake screen source: what the stream's filter
// shows and hides when the list is switched off and on mid-cast (each takes effect with the refresh
// the change sets off, not at the next cast), and which windows always show whatever the list says.

#include "app/capture/ScreenRecorder.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "TestUtil.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace lc {
namespace {

const CaptureApplication kEditor{QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Editor"), 10};
const CaptureApplication kChat{QStringLiteral("org.example.Chat.desktop"), QStringLiteral("Chat"), 11};
// A panel process that is on no list.
const CaptureApplication kPanel{QStringLiteral("org.example.Panel.desktop"), QStringLiteral("Panel"), 12};
const CaptureApplication kOwn{QStringLiteral("lumacaster2.desktop"), QStringLiteral("Lumacaster2"), 13};

ShareableContent desktopContent()
{
    ShareableContent content;
    content.displays.push_back({1, QStringLiteral("Main"), QRect(0, 0, 1920, 1080), 1.0});
    content.applications = {kEditor, kChat, kPanel, kOwn};
    content.windows.push_back({201, QStringLiteral("notes"), kEditor, QRect(0, 0, 500, 400), true});
    content.windows.push_back({202, QStringLiteral("talk"), kChat, QRect(600, 0, 500, 400), true});
    CaptureWindow panel{203, QStringLiteral("panel"), kPanel, QRect(0, 1040, 1920, 40), true};
    panel.isDesktopComponent = true;
    content.windows.push_back(panel);
    content.windows.push_back({204, QStringLiteral("cast"), kOwn, QRect(1200, 0, 400, 300), true});
    // A window whose owner is not known.
    content.windows.push_back({205, QStringLiteral("?"), std::nullopt, QRect(1200, 500, 400, 300), true});
    return content;
}

class AllowListEnforcementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        source->setContent(desktopContent());
        HomeManger::shared().mirrorContentType = MirrorContentType::screen;
        HomeManger::shared().currentMirrorContent = MirrorContent(QStringLiteral("Main"), 1, QImage());
        recorder = ScreenRecorder::create(source);
    }
    void TearDown() override
    {
        bool stopped = false;
        recorder->stop([&] { stopped = true; });
        test::waitUntil([&] { return stopped; });
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
    }
    static void setList(bool on, const QStringList& ids)
    {
        UserDefaults& storage = HomeManger::shared().storage();
        storage.set(settings::kAllowBundleIDs, QJsonArray::fromStringList(ids));
        storage.set(settings::kIsAllowListEnable, on);
        NotificationCenter::defaultCenter().post(notifications::kAllowListSettingChanged);
    }
    bool startAndWait()
    {
        recorder->start();
        return test::waitUntil([&] { return source->lastStream() && source->lastStream()->isStarted(); });
    }
    // The windows the running stream's filter shows; none: it hides nothing.
    std::optional<std::set<quint32>> shownNow() const { return source->lastStream()->filter().shownWindowIDs(); }

    std::shared_ptr<FakeScreenSource> source = std::make_shared<FakeScreenSource>();
    std::shared_ptr<ScreenRecorder> recorder;
};

TEST_F(AllowListEnforcementTest, OwnWindowsPanelsAndTheDesktopAlwaysShowUnknownOnesNever)
{
    setList(true, {kEditor.bundleIdentifier});
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(shownNow());
    EXPECT_EQ(*shownNow(), (std::set<quint32>{201, 203, 204}));
    std::set<QString> excluded;
    const ContentFilter filter = source->lastStream()->filter();
    for (const CaptureApplication& app : filter.excludedApplications())
        excluded.insert(app.bundleIdentifier);
    EXPECT_EQ(excluded, (std::set<QString>{kChat.bundleIdentifier, kPanel.bundleIdentifier}));
}

TEST_F(AllowListEnforcementTest, SwitchingTheListOffAndOnMidCastTakesEffectWithOneRefresh)
{
    setList(true, {kEditor.bundleIdentifier});
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(shownNow());
    EXPECT_FALSE(shownNow()->count(202));
    const auto firstStream = source->lastStream();

    // Off: the running stream shows everything again, without a restart.
    const int updates = firstStream->filterUpdates();
    setList(false, {kEditor.bundleIdentifier});
    ASSERT_TRUE(test::waitUntil([&] { return firstStream->filterUpdates() > updates; }));
    EXPECT_EQ(source->lastStream(), firstStream);
    EXPECT_FALSE(shownNow()) << "a window is still hidden with the list off";
    EXPECT_TRUE(firstStream->filter().excludedApplications().empty());
    EXPECT_TRUE(recorder->lastExcludedBundleIDs.empty());

    // On again: the chat is hidden again by the refresh the change sets off (a new stream, whose
    // filter hides it from its first frame; the old one was told at once).
    setList(true, {kEditor.bundleIdentifier});
    ASSERT_TRUE(test::waitUntil([&] { return source->lastStream() != firstStream && source->lastStream()->isStarted(); }));
    ASSERT_TRUE(shownNow());
    EXPECT_FALSE(shownNow()->count(202));
    EXPECT_TRUE(firstStream->filter().shownWindowIDs());
    EXPECT_TRUE(recorder->isRunning());
}

} // namespace
} // namespace lc
