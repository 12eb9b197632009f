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
#include "X11TestWindows.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <mutex>

namespace lc {
namespace {

// What the board would get (NV12 from the recorder's video source): the mean luma of two watched
// areas of every frame, the frame being the desktop at its own size.
struct SentFrames {
    std::shared_ptr<VideoSource> source = std::make_shared<VideoSource>();
    std::mutex mutex;
    QRect outsiderArea;
    QRect allowedArea;
    std::vector<std::pair<double, double>> lumas; // outsider, allowed
    SentFrames()
    {
        source->setConsumer([this](const PixelBuffer& frame) {
            std::lock_guard lock(mutex);
            lumas.emplace_back(luma(frame, outsiderArea), luma(frame, allowedArea));
        });
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return lumas.size();
    }
    std::pair<double, double> at(size_t index)
    {
        std::lock_guard lock(mutex);
        return lumas.at(index);
    }
    static double luma(const PixelBuffer& frame, const QRect& rect)
    {
        double sum = 0;
        int n = 0;
        const QRect inside = rect.intersected(QRect(0, 0, frame.width(), frame.height()));
        for (int y = inside.top(); y <= inside.bottom(); y += 4)
            for (int x = inside.left(); x <= inside.right(); x += 4) {
                sum += frame.plane(0)[static_cast<size_t>(y) * static_cast<size_t>(frame.stride(0)) + static_cast<size_t>(x)];
                ++n;
            }
        return n ? sum / n : -1;
    }
};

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
    SentFrames sent;
    sent.allowedArea = shellWindow->frame.adjusted(10, 10, -10, -10);
    // Well inside where the outsider's window will be, whatever frame the window manager adds.
    sent.outsiderArea = QRect(100, 100, 220, 120);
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
    ASSERT_TRUE(outsiderWindow->frame.contains(sent.outsiderArea)) << outsiderWindow->frame.x() << "," << outsiderWindow->frame.y();
    const size_t mapped = sent.count(); // frames grabbed from here on show the window unless it is hidden
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= mapped + 10; }, 20000));
    for (size_t i = mapped; i < sent.count(); ++i)
        ASSERT_LT(sent.at(i).first, 20.0) << "frame " << i << " shows the outsider";
    // The allowed window stays visible (xterm's white background).
    EXPECT_GT(sent.at(sent.count() - 1).second, 150.0);

    // Once the list names it, the next filter shows it: green is bright in luma.
    allow({shellWindow->owningApplication->bundleIdentifier, outsiderWindow->owningApplication->bundleIdentifier});
    ASSERT_TRUE(test::waitUntil([&] { return sent.at(sent.count() - 1).first > 120.0; }, 20000));

    bool stopped = false;
    recorder->stop([&] { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
}

} // namespace
} // namespace lc
