// The shipped executable casts its screen with the allow list on, on an X desktop of the test's own
// (Xvfb and openbox), without a compositing manager and with one (xcompmgr) that starts mid-cast. What
// the user sees (the root window) and what the board decodes are both checked: the cast overlay never
// turns the screen black, neither while the waiting sheet is up nor while annotating, a window of a
// program outside the list is black on the board though the overlay lies over it, also one opened
// mid-cast, and a stroke drawn on the screen reaches the board without a box around it; the first cast's
// tutorial leaves the screen visible too. The last tests end the session under a cast, by a termination
// signal and by taking the X server away: the board hears "bye" and the program ends with status 0.

#include "CastBoardPeer.h"
#include "FakeBoard.h"
#include "PairedApplication.h"
#include "TestUtil.h"
#include "TestXClient.h"
#include "X11TestWindows.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::BoardPeer;
using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

const QPoint kScreenButton{213, 176};
constexpr int kWidth = test::PrivateXServer::kWidth;
constexpr int kHeight = test::PrivateXServer::kHeight;
// The collapsed bar's left edge (centred, 32 wide, 40 below the top) and, once widened, the pen button's
// middle (second from the right of 235).
const QPoint kBar{kWidth / 2 - 16 + 8, 56};
const QPoint kPenButton{kWidth / 2 - 16 + 235 - 4 - 24 - 12, 56};
const QColor kDesktop(0x20, 0x80, 0xe0);
const QColor kOutsider(0x30, 0xd0, 0x30);
const QColor kLateOutsider(0xe0, 0x30, 0x20);
// Right of the main window, which stays in the top-left corner.
const QRect kOutsiderFrame(480, 420, 300, 240);
const QRect kLateFrame(900, 420, 300, 240);
// Away from the main window, the bar, the sheets and the windows.
const QPoint kDesktopPoint(1100, 250);
constexpr int kTolerance = 45;

bool near(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) <= kTolerance && std::abs(qGreen(a) - b.green()) <= kTolerance
           && std::abs(qBlue(a) - b.blue()) <= kTolerance;
}

class CastOverlayX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        // These tests start the compositing manager themselves, where they need one.
        qunsetenv("LC_TEST_COMPOSITOR");
        const QString why = desktop.start({QStringLiteral("import")});
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // The desktop's background is a window, as a desktop's file manager makes it: a compositing
        // manager draws windows, not the root window's own background.
        background = std::make_unique<test::TestXClient>(QStringList{
            test::xclientWindow("background", "LcDesktop", QRect(QPoint(0, 0), QSize(kWidth, kHeight)), "type=desktop",
                                kDesktop.name().mid(1))});
        ASSERT_TRUE(background->waitReady());
        board.script().askPassword = false;
        board.script().onLine = [this](const QString& line) { onBoardLine(line); };
        ASSERT_TRUE(board.listen());
    }
    void TearDown() override { test::stopProcess(compositor); }

    void onBoardLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = message.value("type").toString();
        if (type == QLatin1String("castRequest") && message.value("cmd").toString() == QLatin1String("request"))
            board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "feedback"},
                            {"controllerName", "Moderator Ann"}});
        else if (type == QLatin1String("startCall"))
            board.sendJson({{"type", "ready"}});
        else if (peer)
            peer->take(message);
    }

    // A profile that has seen every tutorial, remembers the desktop's display for casting and allows
    // only the program of class LcAllowed.
    QByteArray settings(bool tutorialSeen = true) const
    {
        const std::shared_ptr<ScreenSource> source = ScreenSource::create();
        const auto content = test::contentNow(*source);
        const qint64 displayID = content && !content->displays.empty() ? content->displays.front().displayID : -1;
        return PairedApplication::settings(board, {{"isScreenMirrorTutorial", tutorialSeen}, {"isRememberScreenEnabled", true},
                                                   {"rememberedDisplayID", displayID}, {"isAllowListEnable", true},
                                                   {"allowBundleIDs", QJsonArray{"LcAllowed"}}});
    }

    // The whole screen as the user sees it; saved as `file`.
    QImage screen(RealApplication& app, const QString& file)
    {
        app.screenshotOfScreen(file);
        return QImage(RealApplication::screenshotFolder() + "/" + file);
    }

    // The screen cast from the home page's Screen button up to ten decoded pictures.
    bool castUntilTheBoardDecodes(RealApplication& app, const QString& window)
    {
        peer = std::make_unique<BoardPeer>(board);
        if (!app.click(window, kScreenButton) || !app.waitForOutput("the waiting sheet names Moderator Ann"))
            return false;
        // The waiting sheet is up over the overlay, and the desktop stays visible around it, with a
        // compositing manager as without (which paints the screen after the overlay has shown).
        QImage waiting;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                waiting = screen(app, QStringLiteral("overlay-waiting-%1.png").arg(variant));
                return near(waiting.pixel(kDesktopPoint), kDesktop);
            },
            20000))
            << QColor(waiting.pixel(kDesktopPoint)).name().toStdString();
        board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        return test::waitUntil([&] { return peer->frames() >= 10; }, 60000);
    }

    // Waits until the board has decoded `more` pictures after now; the last one.
    QImage decodedAfter(int more)
    {
        const int now = peer->frames();
        EXPECT_TRUE(test::waitUntil([&] { return peer->frames() >= now + more; }, 30000));
        return peer->picture(1);
    }

    void castWithTheOverlay(bool startCompositorMidCast);
    bool startCompositor() { return test::startCompositor(compositor, test::environmentWithDisplay(desktop.display())); }

    test::PrivateCaptureDesktop desktop;
    std::unique_ptr<test::TestXClient> background;
    FakeBoard board{QHostAddress::LocalHost};
    std::unique_ptr<BoardPeer> peer;
    QProcess compositor;
    QString variant;
};

void CastOverlayX11::castWithTheOverlay(bool startCompositorMidCast)
{
    variant = startCompositorMidCast ? QStringLiteral("composited") : QStringLiteral("shaped");
    test::TestXClient outsider({test::xclientWindow("outsider", "LcOther", kOutsiderFrame, {}, kOutsider.name().mid(1))});
    ASSERT_TRUE(outsider.waitReady());
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(castUntilTheBoardDecodes(app, window)) << app.output().toStdString();
    if (startCompositorMidCast) {
        ASSERT_TRUE(startCompositor()) << "xcompmgr is missing (scripts/deps installs it)";
        ASSERT_TRUE(app.waitForOutput("[OverlayWindowShape] the overlay is translucent now")) << app.output().toStdString();
        // Until the compositing manager has painted the screen it took over, the screen is black.
        ASSERT_TRUE(test::waitUntil(
            [&] { return near(screen(app, QStringLiteral("overlay-composited-first.png")).pixel(kDesktopPoint), kDesktop); }, 20000));
    }

    // On the screen the outsider shows under the overlay, the desktop around it; on the board the
    // outsider is black and the desktop shows.
    const QImage shown = screen(app, QStringLiteral("overlay-casting-%1.png").arg(variant));
    EXPECT_TRUE(near(shown.pixel(kDesktopPoint), kDesktop)) << QColor(shown.pixel(kDesktopPoint)).name().toStdString();
    // The bar's rounded ends blend into the bar or the desktop, never into black.
    int black = 0;
    for (int y = 30; y < 90; ++y)
        for (int x = kWidth / 2 - 40; x < kWidth / 2 + 40; ++x)
            black += near(shown.pixel(x, y), Qt::black) ? 1 : 0;
    EXPECT_EQ(black, 0) << "black pixels around the bar";
    EXPECT_TRUE(near(shown.pixel(kOutsiderFrame.center()), kOutsider));
    QImage decoded = decodedAfter(10);
    ASSERT_EQ(decoded.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(near(decoded.pixel(kDesktopPoint), kDesktop)) << QColor(decoded.pixel(kDesktopPoint)).name().toStdString();
    EXPECT_TRUE(near(decoded.pixel(kOutsiderFrame.center()), Qt::black))
        << "the outsider under the overlay reached the board: " << QColor(decoded.pixel(kOutsiderFrame.center())).name().toStdString();

    // A second outsider opens mid-cast: black on the board too, in every picture from the moment it is
    // launched, its first ones included.
    peer->watch(kLateFrame.center());
    test::TestXClient late({test::xclientWindow("late", "LcOther", kLateFrame, {}, kLateOutsider.name().mid(1))});
    ASSERT_TRUE(late.waitReady());
    decoded = decodedAfter(10);
    EXPECT_TRUE(near(decoded.pixel(kLateFrame.center()), Qt::black))
        << "the outsider opened mid-cast reached the board: " << QColor(decoded.pixel(kLateFrame.center())).name().toStdString();
    const std::vector<QRgb> lateColours = peer->watchedColours();
    ASSERT_GE(lateColours.size(), 10u);
    for (size_t i = 0; i < lateColours.size(); ++i)
        ASSERT_FALSE(near(lateColours[i], kLateOutsider))
            << "picture " << i << " after the launch shows the outsider opened mid-cast";
    const QImage lateShown = screen(app, QStringLiteral("overlay-late-%1.png").arg(variant));
    EXPECT_TRUE(near(lateShown.pixel(kLateFrame.center()), kLateOutsider)) << "the outsider opened mid-cast is not on the screen";

    // Annotation mode: the pen on the widened bar, a stroke across the desktop. The screen stays
    // visible, the stroke shows on it and on the board, with the desktop right beside it.
    const auto widenedBar = [&] {
        const qsizetype before = app.output().count("the bar widens");
        app.tool("xdotool", {"mousemove", QString::number(kBar.x()), QString::number(kBar.y())});
        return test::waitUntil([&] { return app.output().count("the bar widens") > before; }, 10000);
    };
    ASSERT_TRUE(widenedBar()) << app.output().toStdString();
    app.tool("xdotool", {"mousemove", QString::number(kPenButton.x()), QString::number(kPenButton.y()), "click", "1"});
    ASSERT_TRUE(app.waitForOutput("annotation mode on")) << app.output().toStdString();
    const QPoint from(600, 700);
    const QPoint to(1000, 700);
    app.tool("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    for (int x = from.x(); x <= to.x(); x += 40)
        app.tool("xdotool", {"mousemove", QString::number(x), QString::number(from.y())});
    app.tool("xdotool", {"mouseup", "1"});
    const QPoint onStroke(800, 700);
    const QPoint besideStroke(800, 730);
    // The stroke reaches the screen once the program has painted it, and under a compositing manager
    // once that has painted the overlay again: the screen is looked at until it shows.
    QImage annotating;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            annotating = screen(app, QStringLiteral("overlay-annotating-%1.png").arg(variant));
            return !near(annotating.pixel(onStroke), kDesktop);
        },
        20000))
        << "no stroke on the screen";
    EXPECT_TRUE(near(annotating.pixel(kDesktopPoint), kDesktop)) << QColor(annotating.pixel(kDesktopPoint)).name().toStdString();
    EXPECT_TRUE(near(annotating.pixel(besideStroke), kDesktop)) << QColor(annotating.pixel(besideStroke)).name().toStdString();
    decoded = decodedAfter(10);
    EXPECT_FALSE(near(decoded.pixel(onStroke), kDesktop)) << "no stroke on the board";
    EXPECT_TRUE(near(decoded.pixel(besideStroke), kDesktop)) << QColor(decoded.pixel(besideStroke)).name().toStdString();
    EXPECT_TRUE(near(decoded.pixel(kDesktopPoint), kDesktop)) << QColor(decoded.pixel(kDesktopPoint)).name().toStdString();

    // The pen again, the pointer away from the bar as a user's hand leaves it, and the screen button
    // ends the cast.
    app.tool("xdotool", {"mousemove", QString::number(kPenButton.x()), QString::number(kPenButton.y()), "click", "1"});
    ASSERT_TRUE(app.waitForOutput("annotation mode off")) << app.output().toStdString();
    for (const int y : {120, 300, 500})
        app.tool("xdotool", {"mousemove", QString::number(kDesktopPoint.x()), QString::number(y)});
    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 1; }, 20000)) << app.output().toStdString();
    peer.reset();
    EXPECT_FALSE(app.output().contains("refused the shape")) << app.output().toStdString();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(CastOverlayX11, WithoutACompositorTheOverlayIsShapedAndTheListHidesWhatIsUnderIt)
{
    castWithTheOverlay(false);
}

TEST_F(CastOverlayX11, ACompositorStartedMidCastMakesTheOverlayTranslucentAndTheListStillHolds)
{
    castWithTheOverlay(true);
}

// Under a compositing manager the overlay is shown whole, and only its input is shaped to the bar:
// the window manager must not frame it, as a frame would take the clicks the shape lets through. The
// home page's Screen button under the overlay ends each cast.
TEST_F(CastOverlayX11, WithACompositorTheScreenButtonUnderTheOverlayEndsEachCast)
{
    ASSERT_TRUE(startCompositor()) << "xcompmgr is missing (scripts/deps installs it)";
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        variant = QStringLiteral("composited-%1").arg(round);
        ASSERT_TRUE(castUntilTheBoardDecodes(app, window)) << app.output().toStdString();
        ASSERT_TRUE(app.output().contains("[DesktopCompositing] a compositing manager")
                    || app.output().contains("[OverlayWindowShape] the overlay is translucent now"))
            << app.output().toStdString();
        ASSERT_TRUE(app.click(window, kScreenButton));
        ASSERT_TRUE(test::waitUntil([&] { return static_cast<int>(board.messages("bye").size()) == round; }, 20000))
            << app.output().toStdString();
        board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
        peer.reset();
    }
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The first cast shows the bar's tutorial over the screen: without a compositor only its tips and arrows
// cover the screen, which stays visible to the user and on the board.
TEST_F(CastOverlayX11, TheFirstCastsTutorialLeavesTheScreenVisibleWithoutACompositor)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings(false)).onDisplay(desktop.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    variant = QStringLiteral("tutorial");
    ASSERT_TRUE(castUntilTheBoardDecodes(app, window)) << app.output().toStdString();
    const QImage shown = screen(app, QStringLiteral("overlay-tutorial-shaped.png"));
    EXPECT_TRUE(near(shown.pixel(kDesktopPoint), kDesktop)) << QColor(shown.pixel(kDesktopPoint)).name().toStdString();
    const QImage decoded = decodedAfter(10);
    EXPECT_TRUE(near(decoded.pixel(kDesktopPoint), kDesktop)) << QColor(decoded.pixel(kDesktopPoint)).name().toStdString();
    // Any click dismisses the tutorial (the overlay takes them all meanwhile); then the screen button
    // ends the cast.
    const qsizetype released = app.output().count("the overlay lets the pointer go");
    app.tool("xdotool", {"mousemove", QString::number(kDesktopPoint.x()), QString::number(kDesktopPoint.y()), "click", "1"});
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("the overlay lets the pointer go") > released; }, 20000))
        << app.output().toStdString();
    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 1; }, 20000)) << app.output().toStdString();
    peer.reset();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// A logout's termination signal under a cast: the cast says "bye" before the channel closes, and the
// program ends with status 0. At scale 2 the overlay's shapes are in device pixels: the screen around
// the bar stays visible.
TEST_F(CastOverlayX11, ALogoutUnderACastSaysByeAndEndsCleanly)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch()
                                         .withSettings(settings())
                                         .withVariable(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"))
                                         .onDisplay(desktop.display()));
    // The main window at scale 2 is taller than this screen: it is not clicked, the board asks.
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = app.mainWindowInCorner();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(app.enterPairingCode(window, 2) && app.waitForOutput("[HomeViewController] home page shown")) << app.output().toStdString();
    variant = QStringLiteral("scale2");
    peer = std::make_unique<BoardPeer>(board);
    ASSERT_TRUE(app.click(window, kScreenButton * 2) && app.waitForOutput("the waiting sheet names Moderator Ann"))
        << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 10; }, 60000)) << app.output().toStdString();
    // The main window, twice as large, would cover the bar.
    app.tool("xdotool", {"windowminimize", "--sync", window});
    const QImage shown = screen(app, QStringLiteral("overlay-casting-scale2.png"));
    EXPECT_TRUE(near(shown.pixel(kDesktopPoint), kDesktop)) << QColor(shown.pixel(kDesktopPoint)).name().toStdString();
    // The collapsed bar, 32 points wide and 40 points from the top, is 64 pixels wide and 80 from the top.
    const QPoint barMiddle(kWidth / 2, 80 + 32);
    EXPECT_FALSE(near(shown.pixel(barMiddle), kDesktop)) << "no bar at twice its place";
    EXPECT_FALSE(app.output().contains("refused the shape")) << app.output().toStdString();

    EXPECT_TRUE(app.terminate()) << app.output().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 1; }, 20000)) << app.output().toStdString();
    peer.reset();
}

// The X server goes away under a cast, as at a logout: the cast ends with "bye", the program ends with
// status 0 and leaves no core.
TEST_F(CastOverlayX11, TheDisplayGoingAwayUnderACastEndsTheRunCleanly)
{
    const QStringList coresBefore = QDir::current().entryList({QStringLiteral("core*")}, QDir::Files);
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    variant = QStringLiteral("lost");
    ASSERT_TRUE(castUntilTheBoardDecodes(app, window)) << app.output().toStdString();

    desktop.killServer();
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 1; }, 20000)) << app.output().toStdString();
    EXPECT_TRUE(app.waitForExit()) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("[AppDelegate] the X display went away")) << app.output().toStdString();
    EXPECT_EQ(QDir::current().entryList({QStringLiteral("core*")}, QDir::Files), coresBefore);
    peer.reset();
}

} // namespace
} // namespace lc
