// The allow list during a display cast on a desktop of the test's own (Xvfb and openbox), checked on
// the pixels the board would get. Real X clients (plain Xlib programs) open the windows: popups and
// tooltips (override-redirect windows) show only with an allowed owner, two programs in one process
// are judged per window, a dock and the desktop background always show, a window raised and lowered
// again and again over an allowed one never shows, an allowed window over the whole screen shaped to a
// bar (as the cast's own overlay is) hides nothing below it but the bar, a window of a program outside
// the list opened mid-cast is hidden from the first frame after its launch, and switching the list off
// and on mid-cast shows and hides again.

#include "app/capture/ScreenRecorder.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "platform/capture/X11ScreenSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "SentFrames.h"
#include "TestUtil.h"
#include "TestXClient.h"
#include "X11TestWindows.h"

#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

namespace lc {
namespace {

using XClient = test::TestXClient;
using test::xclientWindow;

class AllowListWindowsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString why = desktop.start({});
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
    }
    void TearDown() override
    {
        if (recorder) {
            bool stopped = false;
            recorder->stop([&] { stopped = true; });
            test::waitUntil([&] { return stopped; });
        }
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
    // Where a window is on the desktop now (the window manager may have moved it), shrunk by a margin.
    QRect inside(quint32 id)
    {
        std::optional<QRect> frame;
        test::waitUntil([&] {
            if (const auto content = test::contentNow(*source))
                for (const CaptureWindow& w : content->windows)
                    if (w.windowID == id)
                        frame = w.frame;
            return frame.has_value();
        }, 10000);
        return frame ? frame->adjusted(12, 12, -12, -12) : QRect();
    }
    void startCast(test::SentFrames& sent)
    {
        const auto display = test::contentNow(*source)->displays.at(0);
        HomeManger::shared().mirrorContentType = MirrorContentType::screen;
        HomeManger::shared().currentMirrorContent = MirrorContent("Screen", display.displayID, QImage());
        recorder = ScreenRecorder::create(source);
        recorder->videoSource = sent.source;
        recorder->start();
    }

    test::PrivateCaptureDesktop desktop;
    std::shared_ptr<X11ScreenSource> source = std::make_shared<X11ScreenSource>();
    std::shared_ptr<ScreenRecorder> recorder;
};

TEST_F(AllowListWindowsX11Test, X11EachWindowShowsOnlyWithAnAllowedOwner)
{
    XClient allowed({xclientWindow("main", "LcAllowed", {40, 40, 300, 150}),
                     xclientWindow("popup", "LcAllowed", {400, 40, 150, 100}, "override")});
    XClient other({xclientWindow("main", "LcOther", {40, 260, 300, 150}),
                   xclientWindow("menu", "LcOther", {400, 260, 150, 100}, "override;transient=main"),
                   xclientWindow("tooltip", "LcOther", {600, 260, 150, 100}, "override")});
    // A panel program on no list (its popups would show with it).
    XClient panel({xclientWindow("dock", "LcPanel", {900, 40, 200, 100}, "type=dock"),
                   xclientWindow("background", "LcPanel", {1000, 520, 200, 150}, "type=desktop")});
    XClient suite({xclientWindow("writer", "LcWriter", {40, 480, 300, 120}),
                   xclientWindow("sheet", "LcSheet", {400, 480, 200, 120}),
                   xclientWindow("sheetMenu", "LcSheet", {650, 480, 120, 100}, "override;transient=sheet"),
                   xclientWindow("writerMenu", "LcWriter", {800, 480, 120, 100}, "override;transient=writer")});
    ASSERT_TRUE(allowed.waitReady());
    ASSERT_TRUE(other.waitReady());
    ASSERT_TRUE(panel.waitReady());
    ASSERT_TRUE(suite.waitReady());

    struct Row {
        const char* what;
        QRect area;
        bool shown;
    };
    const std::vector<Row> rows = {
        {"a window of an allowed program", inside(allowed.id("main")), true},
        {"a popup of the same X client, without a transient owner", QRect(412, 52, 126, 76), true},
        {"a window of a program outside the list", inside(other.id("main")), false},
        {"its menu, transient for its window", QRect(412, 272, 126, 76), false},
        {"its tooltip, without a transient owner", QRect(612, 272, 126, 76), false},
        {"a dock of a program outside the list", inside(panel.id("dock")), true},
        {"a desktop background of that program", inside(panel.id("background")), true},
        {"the allowed program of a process that shows two", inside(suite.id("writer")), true},
        {"the other program of that process", inside(suite.id("sheet")), false},
        {"a menu of the other program", QRect(662, 492, 96, 76), false},
        {"a menu of the allowed program", QRect(812, 492, 96, 76), true},
    };
    std::vector<QRect> areas;
    for (const Row& row : rows) {
        ASSERT_FALSE(row.area.isEmpty()) << row.what;
        areas.push_back(row.area);
    }
    setList(true, {"LcAllowed", "LcWriter"});
    test::SentFrames sent(areas);
    startCast(sent);
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() > 3; }, 20000));
    auto checkAll = [&](bool listOn) {
        const size_t first = sent.count();
        ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= first + 3; }, 20000));
        const auto lumas = sent.last();
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool shown = rows[i].shown || !listOn;
            if (shown)
                EXPECT_GT(lumas[i], 200.0) << rows[i].what << (listOn ? "" : " (list off)");
            else
                EXPECT_LT(lumas[i], 30.0) << rows[i].what;
        }
    };
    checkAll(true);

    // Off: everything shows again; on: hidden again. Both within the cast.
    setList(false, {"LcAllowed", "LcWriter"});
    ASSERT_TRUE(test::waitUntil([&] { return sent.last().at(2) > 200.0; }, 20000));
    checkAll(false);
    setList(true, {"LcAllowed", "LcWriter"});
    ASSERT_TRUE(test::waitUntil([&] { return sent.last().at(2) < 30.0; }, 20000));
    checkAll(true);
}

TEST_F(AllowListWindowsX11Test, X11AWindowRaisedAgainAndAgainOverAnAllowedOneNeverShows)
{
    XClient allowed({xclientWindow("main", "LcAllowed", {100, 100, 400, 300})});
    ASSERT_TRUE(allowed.waitReady());
    const QRect watched = inside(allowed.id("main"));
    ASSERT_FALSE(watched.isEmpty());
    // Green, raised above the allowed window and lowered below it every 3 ms: also during grabs.
    XClient flipper({xclientWindow("flip", "LcOther", watched, "override;flip=3", QStringLiteral("00ff00"))});
    ASSERT_TRUE(flipper.waitReady());
    setList(true, {"LcAllowed"});
    test::SentFrames sent({watched});
    startCast(sent);
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= 90; }, 30000));
    for (size_t i = 0; i < sent.count(); ++i)
        ASSERT_LT(sent.bandAt(i).at(0), 0.01) << "frame " << i << " shows the green window";
}

TEST_F(AllowListWindowsX11Test, X11AnAllowedWindowShapedToABarOverTheScreenLeavesWhatIsBelowItHidden)
{
    XClient other({xclientWindow("main", "LcOther", {100, 300, 400, 300}, {}, QStringLiteral("00ff00"))});
    ASSERT_TRUE(other.waitReady());
    const QRect otherArea = inside(other.id("main"));
    ASSERT_FALSE(otherArea.isEmpty());
    // Over everything, shown only as a white bar near the top, as the cast overlay is without a compositor.
    const QRect bar(500, 40, 235, 32);
    XClient overlay({xclientWindow("main", "LcAllowed", {900, 600, 200, 100}),
                     xclientWindow("overlay", "LcAllowed", {0, 0, 1280, 800},
                                   QStringLiteral("override;shape=%1,%2,%3,%4").arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height()))});
    ASSERT_TRUE(overlay.waitReady());
    setList(true, {"LcAllowed"});
    test::SentFrames sent({otherArea, bar.adjusted(8, 8, -8, -8)});
    startCast(sent);
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= 10; }, 30000));
    for (size_t i = 0; i < sent.count(); ++i) {
        ASSERT_LT(sent.at(i)[0], 30.0) << "frame " << i << " shows the window below the shaped one";
        ASSERT_GT(sent.at(i)[1], 200.0) << "frame " << i << " hides the shaped window's bar";
    }
}

// Nothing waits for the list to be read again when a program starts mid-cast: every grab is judged by
// the windows of that moment, so its window is black from the first frame after its launch on.
TEST_F(AllowListWindowsX11Test, X11AWindowOpenedMidCastIsHiddenFromItsFirstFrame)
{
    XClient allowed({xclientWindow("main", "LcAllowed", {40, 40, 300, 200})});
    ASSERT_TRUE(allowed.waitReady());
    const QRect requested(500, 300, 400, 300);
    setList(true, {"LcAllowed"});
    test::SentFrames sent({requested.adjusted(40, 40, -40, -40)});
    startCast(sent);
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= 5; }, 20000));
    const size_t launched = sent.count();
    XClient late({xclientWindow("late", "LcOther", requested, {}, QStringLiteral("00ff00"))});
    ASSERT_TRUE(late.waitReady());
    // The window lies where it was asked to be, around the watched area.
    ASSERT_TRUE(inside(late.id("late")).contains(requested.adjusted(40, 40, -40, -40))) << "the window manager moved the window";
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= launched + 30; }, 30000));
    for (size_t i = launched; i < sent.count(); ++i)
        ASSERT_LT(sent.bandAt(i).at(0), 0.01) << "frame " << i - launched << " after the launch shows the window";
    // It is on the screen: with the list off it reaches the picture.
    setList(false, {"LcAllowed"});
    EXPECT_TRUE(test::waitUntil([&] { return sent.count() > 0 && sent.bandAt(sent.count() - 1).at(0) > 0.9; }, 20000));
}

} // namespace
} // namespace lc
