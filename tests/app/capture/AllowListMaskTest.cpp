// The allow list during a display cast on an X server of the test's own with openbox: a program
// outside the list that opens a window while the cast runs never shows in the frames the recorder
// sends (its area is black from the first frame on), and shows once the list takes it in.

#include "app/capture/ScreenRecorder.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "platform/capture/X11ScreenSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "TestUtil.h"
#include "SentFrames.h"
#include "X11TestWindows.h"

#include <QJsonArray>

#include <gtest/gtest.h>


namespace lc {
namespace {

class AllowListMaskX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString why = desktop.start({"xterm", "xlogo"});
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
    }
    void TearDown() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
    }
    static void allow(const QStringList& ids)
    {
        UserDefaults& storage = HomeManger::shared().storage();
        storage.set(settings::kAllowBundleIDs, QJsonArray::fromStringList(ids));
        storage.set(settings::kIsAllowListEnable, true);
        NotificationCenter::defaultCenter().post(notifications::kAllowListSettingChanged);
    }

    test::PrivateCaptureDesktop desktop;
};

TEST_F(AllowListMaskX11Test, X11WindowOfAProgramOutsideTheListNeverReachesTheFrames)
{
    auto source = std::make_shared<X11ScreenSource>();
    test::X11TestWindow shell("xterm", {"-geometry", "60x10+700+40", "-bg", "white", "-T", test::uniqueTitle("lc-allowed")});
    const auto shellWindow = shell.waitForWindow(*source, 30000);
    ASSERT_TRUE(shellWindow && shellWindow->owningApplication);
    allow({shellWindow->owningApplication->bundleIdentifier});

    const auto display = test::contentNow(*source)->displays.at(0);
    HomeManger::shared().mirrorContentType = MirrorContentType::screen;
    HomeManger::shared().currentMirrorContent = MirrorContent("Screen", display.displayID, QImage());
    auto recorder = ScreenRecorder::create(source);
    // Well inside where the outsider's window will be, whatever frame the window manager adds.
    const QRect outsiderArea(100, 100, 220, 120);
    test::SentFrames sent({outsiderArea, shellWindow->frame.adjusted(10, 10, -10, -10)});
    recorder->videoSource = sent.source;
    recorder->start();
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() > 0; }, 20000));

    // A green program the list does not name opens a window during the cast.
    const QString title = test::uniqueTitle("lc-outsider");
    test::X11TestWindow outsider("xlogo", {"-title", title, "-geometry", "300x200+60+60", "-bg", "#00ff00", "-fg", "#00ff00"},
                                 title);
    const auto outsiderWindow = outsider.waitForWindow(*source, 30000);
    ASSERT_TRUE(outsiderWindow && outsiderWindow->owningApplication);
    ASSERT_NE(outsiderWindow->owningApplication->bundleIdentifier, shellWindow->owningApplication->bundleIdentifier);
    ASSERT_TRUE(outsiderWindow->frame.contains(outsiderArea)) << outsiderWindow->frame.x() << "," << outsiderWindow->frame.y();
    const size_t mapped = sent.count(); // frames grabbed from here on show the window unless it is hidden
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= mapped + 10; }, 20000));
    for (size_t i = mapped; i < sent.count(); ++i)
        ASSERT_LT(sent.at(i)[0], 20.0) << "frame " << i << " shows the outsider";
    // The allowed window stays visible (xterm's white background).
    EXPECT_GT(sent.last()[1], 150.0);

    // Once the list names it, the next filter shows it: green is bright in luma.
    allow({shellWindow->owningApplication->bundleIdentifier, outsiderWindow->owningApplication->bundleIdentifier});
    ASSERT_TRUE(test::waitUntil([&] { return sent.last()[0] > 120.0; }, 20000));

    bool stopped = false;
    recorder->stop([&] { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
}

} // namespace
} // namespace lc
