// The shipped executable casts its screen to a board on loopback: the cast request, the moderator named
// in the waiting sheet, the approval, the WebRTC call with the board's own peer (a second client of the
// engine, decoding what arrives), and the end of the cast with one "bye" and nothing left running.

#include "CastBoardPeer.h"
#include "FakeBoard.h"
#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "PairedApplication.h"
#include "PrivatePipeWire.h"
#include "PrivatePortal.h"
#include "PrivateXorg.h"
#include "SuiteAudit.h"
#include "TestUtil.h"
#include "TestXClient.h"
#include "WebRTCTestPeers.h"
#include "X11TestWindows.h"
#include "XResources.h"

#include "app/channel/MouseAction.h"
#include "app/capture/PixelBufferRenderer.h"
#include "app/capture/RTCClient.h"
#include "app/capture/ScreenRecorder.h"
#include "platform/foundation/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace lc {
namespace {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

// The screen category's big button on the home page, below the menu bar and the toolbar.
const QPoint kScreenButton{213, 176};
// The content chooser's size, and its window tab.
const QSize kChooserSize{696, 566};
const QPoint kWindowsTab{523, 57};
const QPoint kScreensTab{173, 57};
// The chooser's Mirror button, and its "Remember my choice" box (right of it).
const QPoint kMirrorButton{417, 527};
const QPoint kRememberBox{660, 527};
// The colour of the cast desktop, and how far the decoded picture may stray from it.
const QColor kDesktopColour(0x20, 0x80, 0xe0);
constexpr int kColourTolerance = 40;

using test::BoardPeer;
using test::threadsOf;

bool near(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) <= kColourTolerance && std::abs(qGreen(a) - b.green()) <= kColourTolerance
           && std::abs(qBlue(a) - b.blue()) <= kColourTolerance;
}

// A loopback board that takes casts, and the program's sound on a sound server of the test's own; the
// X desktop is the deriving fixture's.
class CastToTheBoard : public testing::Test {
protected:
    void startTheBoard()
    {
        // The program's sound goes to a sound server of this test's own.
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        pipewire.applyToThisProcess();
        board.script().askPassword = false;
        board.script().onLine = [this](const QString& line) { onBoardLine(line); };
        ASSERT_TRUE(board.listen());
    }

    void onBoardLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = message.value("type").toString();
        if (type == QLatin1String("castRequest") && message.value("cmd").toString() == QLatin1String("request"))
            board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "feedback"},
                            {"controllerName", "Moderator Ann"}});
        else if (type == QLatin1String("startCall") && answerStartCallTcp)
            board.sendJson({{"type", "startCallTcp"}, {"result", 0}});
        else if (type == QLatin1String("startCall"))
            board.sendJson({{"type", "ready"}});
        else if (peer)
            peer->take(message);
        else if (holdSignalling)
            held.push_back(message);
    }
    // The board's peer joins now and takes the offer and candidates that waited for it.
    void answerHeldSignalling()
    {
        peer = std::make_unique<BoardPeer>(board);
        for (const QJsonObject& message : std::exchange(held, {}))
            peer->take(message);
        holdSignalling = false;
    }

    // Waits for the content chooser (the program's window of its size); its id, or empty.
    // The chooser window, leaving out those of `earlier` (choosers since closed).
    static QString chooserOf(RealApplication& app, const QStringList& earlier = {})
    {
        QString chooser;
        test::waitUntil(
            [&] {
                for (const QString& id : app.windows(QStringLiteral("Lumacaster2")) + app.windows(QStringLiteral("Lumacaster 2")))
                    if (!earlier.contains(id) && app.geometry(id).size() == kChooserSize)
                        chooser = id;
                return !chooser.isEmpty();
            },
            20000);
        return chooser;
    }
    // How many times the chooser has listed its tiles.
    static qsizetype listings(RealApplication& app)
    {
        static const QRegularExpression listed(QStringLiteral(R"(\[MirrorContentSelectSheet\] \d+ items listed)"));
        return QString::fromUtf8(app.output()).count(listed);
    }
    // On the chooser's window tab, walks the tiles from the first with the arrow keys, choosing each
    // (Space), until the chosen one is the window titled `title`. False when no tile is.
    static bool chooseWindowTile(RealApplication& app, const QString& chooser, const QString& title)
    {
        return chooseWindowTileNamed(app, chooser, ": " + title.toUtf8() + " ");
    }
    // The same for the tile whose name holds `name`.
    static bool chooseWindowTileNamed(RealApplication& app, const QString& chooser, const QByteArray& name)
    {
        const qsizetype listed = listings(app);
        if (!app.click(chooser, kWindowsTab) || !app.waitForOutput("checkContentStatus window"))
            return false;
        return chooseTile(app, chooser, name, listed);
    }
    // The same on the tab shown, once it has listed its tiles anew (more than `listed` listings), until
    // the line that reports the choice holds `chosen`.
    static bool chooseTile(RealApplication& app, const QString& chooser, const QByteArray& chosen, qsizetype listed)
    {
        // The first tile takes the keyboard after the tab button.
        if (!test::waitUntil([&] { return listings(app) > listed; }, 20000) || !app.key(chooser, QStringLiteral("Tab")))
            return false;
        for (int tile = 0; tile < 8; ++tile) {
            const qsizetype chosenBefore = app.output().count("[MirrorContentSelectSheet] chose ");
            if (!app.key(chooser, QStringLiteral("space"))
                || !test::waitUntil([&] { return app.output().count("[MirrorContentSelectSheet] chose ") > chosenBefore; }, 5000))
                return false;
            const QByteArray output = app.output();
            const qsizetype at = output.lastIndexOf("[MirrorContentSelectSheet] chose ");
            if (output.mid(at, output.indexOf('\n', at) - at).contains(chosen))
                return true;
            app.key(chooser, QStringLiteral("Right"));
        }
        return false;
    }

    // A profile that has answered the documents, seen every tutorial, reaches no STUN server and
    // remembers the desktop's one display for casting.
    QByteArray settings(qint64 displayID) const
    {
        if (displayID < 0)
            return settingsWith({});
        return settingsWith({{"isRememberScreenEnabled", true}, {"rememberedDisplayID", displayID}});
    }

    static qint64 firstDisplayID()
    {
        const std::shared_ptr<ScreenSource> source = ScreenSource::create();
        const std::optional<ShareableContent> content = source ? test::contentNow(*source) : std::nullopt;
        return content && !content->displays.empty() ? content->displays.front().displayID : -1;
    }

    std::string defaultDevice(const char* which) const
    {
        std::string output;
        pipewire.run({"pactl", which}, &output);
        return output;
    }

    // A profile that has also seen the screen cast's tutorial, with `more` keys.
    QByteArray settingsWith(QJsonObject more) const
    {
        more.insert("isScreenMirrorTutorial", true);
        return PairedApplication::settings(board, more);
    }

    bool answerStartCallTcp = false;
    test::PrivatePipeWire pipewire;
    FakeBoard board{QHostAddress::LocalHost};
    std::unique_ptr<BoardPeer> peer;
    // While there is no peer, the board's side of the call waits here instead of being dropped.
    bool holdSignalling = false;
    std::vector<QJsonObject> held;
};

// On a desktop of the test's own (Xvfb and openbox) with real X programs to cast.
class EndToEndCastX11 : public CastToTheBoard {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        const QString why = desktop.start({QStringLiteral("xdotool")});
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        startTheBoard();
    }

    // Paints the desktop in its colour with a window of the desktop's type, as a desktop's file manager
    // does: a compositing manager draws windows, not the root window's own background (xsetroot's).
    void paintTheDesktop()
    {
        background = std::make_unique<test::TestXClient>(QStringList{test::xclientWindow(
            "background", "LcDesktop", QRect(0, 0, test::PrivateXServer::kWidth, test::PrivateXServer::kHeight),
            "type=desktop", kDesktopColour.name().mid(1))});
        ASSERT_TRUE(background->waitReady());
    }

    test::PrivateCaptureDesktop desktop;
    std::unique_ptr<test::TestXClient> background;
};

TEST_F(EndToEndCastX11, TwiceTheModeratorApprovesAndTheBoardDecodesTheDesktopUntilTheUserStopsTheCast)
{
    const qint64 displayID = firstDisplayID();
    ASSERT_GE(displayID, 0);
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings(displayID)).onDisplay(desktop.display()));
    paintTheDesktop();
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    EXPECT_FALSE(board.messages("clientInfo").empty());
    const std::string sinkBefore = defaultDevice("get-default-sink");
    const std::string sourceBefore = defaultDevice("get-default-source");

    // Twice in a row: the first cast starts what stays for the rest of the run (the engine's own
    // threads), the second must leave no more behind than the first did.
    int threadsAfterFirst = 0;
    int xResourcesAfterFirst = 0;
    const int xResourcesBefore = test::xResourcesOfProcess(desktop.display(), app.pid()).value_or(-1);
    ASSERT_GT(xResourcesBefore, 0) << "the X server counts no resources of the program (its windows at least)";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        peer = std::make_unique<BoardPeer>(board);
        const auto count = [&](const char* type) { return static_cast<int>(board.messages(type).size()); };
        ASSERT_TRUE(app.click(window, kScreenButton));
        ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == round; }, 20000)) << app.output().toStdString();
        const QJsonObject request = board.messages("castRequest").back();
        EXPECT_EQ(request.value("category").toString(), "screen");
        EXPECT_EQ(request.value("castType").toString(), "duplicate");

        // The moderator is deciding: the waiting sheet names them, and the cast waits.
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("the waiting sheet names Moderator Ann") == round; }, 20000))
            << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return !app.window(QStringLiteral("Waiting for the host to respond…")).isEmpty(); }, 20000));
        app.screenshotOfScreen(QStringLiteral("cast-waiting-sheet.png"));
        EXPECT_EQ(count("startCall"), round - 1);
        board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});

        ASSERT_TRUE(test::waitUntil([&] { return count("startCall") == round; }, 20000)) << app.output().toStdString();
        EXPECT_EQ(board.messages("startCall").back().value("direction").toString(), "up");
        ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 10; }, 60000))
            << "frames: " << peer->frames() << "\n" << app.output().toStdString();
        EXPECT_EQ(peer->size(), QSize(test::PrivateXServer::kWidth, test::PrivateXServer::kHeight));
        EXPECT_TRUE(near(peer->centre(), kDesktopColour)) << QColor(peer->centre()).name().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("didChangeConnectionState connected") == round; }, 20000))
            << app.output().toStdString();
        EXPECT_EQ(board.messages("client").back().value("screenWidth").toInt(), test::PrivateXServer::kWidth);
        app.screenshotOfScreen(QStringLiteral("cast-overlay.png"));
        if (round == 1) {
            // The pointer on the collapsed bar (centred, 40 below the top) widens it; away, it narrows.
            app.tool("xdotool", {"mousemove", QString::number(test::PrivateXServer::kWidth / 2), "55"});
            ASSERT_TRUE(app.waitForOutput("the bar widens")) << app.output().toStdString();
            app.screenshotOfScreen(QStringLiteral("cast-bar-expanded.png"));
            app.tool("xdotool", {"mousemove", "900", "600"});
            ASSERT_TRUE(app.waitForOutput("the bar narrows")) << app.output().toStdString();
            app.screenshotOfScreen(QStringLiteral("cast-bar-collapsed.png"));
        }

        // The screen button again (through the overlay, which lets clicks pass): the cast ends, the
        // board hears "bye" once, and confirms the close as a board does.
        ASSERT_TRUE(app.click(window, kScreenButton));
        ASSERT_TRUE(test::waitUntil([&] { return count("bye") == round; }, 20000))
            << board.lines().join('\n').toStdString() << app.output().toStdString();
        board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
        // Nothing more comes than the one "bye": the program's next keepalives come after all it wrote.
        ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
        EXPECT_EQ(count("bye"), round);
        peer.reset();
        const auto xResources = [&] { return test::xResourcesOfProcess(desktop.display(), app.pid()).value_or(-1); };
        if (round == 1) {
            threadsAfterFirst = threadsOf(app.pid());
            // Like the engine's threads, the toolkit keeps a few X resources the first cast made (its
            // cursors and glyph sets); the overlay's window and the capture's pixmaps, pictures and
            // damage go with every cast, so the second may leave no more.
            xResourcesAfterFirst = xResources();
            EXPECT_GE(xResourcesAfterFirst, xResourcesBefore);
            continue;
        }
        // The engine's threads wind down at their own pace on a busy machine.
        EXPECT_TRUE(test::waitUntil([&] { return threadsOf(app.pid()) <= threadsAfterFirst; }, 60000))
            << threadsOf(app.pid()) << " threads, " << threadsAfterFirst << " after the first cast";
        EXPECT_TRUE(test::waitUntil([&] { return xResources() <= xResourcesAfterFirst; }, 20000))
            << xResources() << " X resources after the second cast, " << xResourcesAfterFirst << " after the first";
    }
    EXPECT_EQ(defaultDevice("get-default-sink"), sinkBefore);
    EXPECT_EQ(defaultDevice("get-default-source"), sourceBefore);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndCastX11, TheScreenCategoryOpensTheChooserAndTheBarsStopButtonEndsTheCast)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings(-1)).onDisplay(desktop.display()));
    paintTheDesktop();
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();

    // Escape leaves the chooser, at once and once it has listed its tiles, and the Screen category
    // opens a new one each time.
    QStringList closed;
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        const qsizetype before = listings(app);
        ASSERT_TRUE(app.click(window, kScreenButton));
        const QString shown = chooserOf(app, closed);
        ASSERT_FALSE(shown.isEmpty()) << app.output().toStdString();
        if (listed) {
            ASSERT_TRUE(test::waitUntil([&] { return listings(app) > before; }, 20000)) << app.output().toStdString();
        }
        ASSERT_TRUE(app.key(shown, QStringLiteral("Escape")));
        ASSERT_TRUE(test::waitUntil([&] { return !app.tool("xwininfo", {"-id", shown}).contains("IsViewable"); }, 20000))
            << app.output().toStdString();
        closed << shown;
    }
    EXPECT_TRUE(board.messages("castRequest").empty());

    // The chooser: its first tile is the desktop's display.
    ASSERT_TRUE(app.click(window, kScreenButton));
    const QString chooser = chooserOf(app, closed);
    ASSERT_FALSE(chooser.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return listings(app) >= 1; }, 20000)) << app.output().toStdString();
    app.screenshotOfScreen(QStringLiteral("cast-chooser.png"));
    // The desktop's display is chosen from the start; Return is the Share button.
    ASSERT_TRUE(app.key(chooser, QStringLiteral("Return")));

    peer = std::make_unique<BoardPeer>(board);
    ASSERT_TRUE(test::waitUntil([&] { return !board.messages("castRequest").empty(); }, 20000)) << app.output().toStdString();
    EXPECT_EQ(board.messages("castRequest").front().value("castType").toString(), "duplicate");
    ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 10; }, 60000)) << app.output().toStdString();
    EXPECT_TRUE(near(peer->centre(), kDesktopColour)) << QColor(peer->centre()).name().toStdString();

    // The bar widens under the pointer; its stop button (left of extend, pen and screenshot) ends the cast.
    const int barLeft = test::PrivateXServer::kWidth / 2 - 16;
    app.tool("xdotool", {"mousemove", QString::number(barLeft + 8), "55"});
    ASSERT_TRUE(app.waitForOutput("the bar widens")) << app.output().toStdString();
    app.tool("xdotool", {"mousemove", QString::number(barLeft + 235 - 4 - 4 * 24 + 12), "56", "click", "1"});
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 1; }, 20000))
        << board.lines().join('\n').toStdString() << app.output().toStdString();
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(board.messages("bye").size(), 1u);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndCastX11, AWindowChosenInTheChooserIsCastAloneTheBoardDecodesItsPixelsAndNoneOfTheDesktop)
{
    // A red window of a real X client in the middle of the blue desktop, away from the program's own.
    const QString title = test::uniqueTitle(QStringLiteral("cast-window"));
    const QColor windowColour(0xe0, 0x30, 0x20);
    const QRect frame(560, 320, 320, 240);
    paintTheDesktop();
    test::TestXClient client({test::xclientWindow(title, QStringLiteral("LcCastMe"), frame, {}, windowColour.name().mid(1))});
    ASSERT_TRUE(client.waitReady());
    // Twice with one profile: the program started again casts the window as the first run did.
    QTemporaryDir home;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        PairedApplication app(home.path(), board, RealApplication::Launch()
                                                      .withSettings(run == 1 ? settings(-1) : QByteArray())
                                                      .onDisplay(desktop.display()));
        const QString window = app.pairedMainWindow();
        ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
        const size_t requests = board.messages("castRequest").size();
        const size_t resolutions = board.messages("client").size();

        ASSERT_TRUE(app.click(window, kScreenButton));
        const QString chooser = chooserOf(app);
        ASSERT_FALSE(chooser.isEmpty()) << app.output().toStdString();
        ASSERT_TRUE(chooseWindowTile(app, chooser, title)) << app.output().toStdString();
        app.screenshotOfScreen(QStringLiteral("cast-chooser-window-chosen.png"));
        ASSERT_TRUE(app.click(chooser, kMirrorButton));

        peer = std::make_unique<BoardPeer>(board);
        ASSERT_TRUE(test::waitUntil([&] { return board.messages("castRequest").size() == requests + 1; }, 20000)) << app.output().toStdString();
        EXPECT_EQ(board.messages("castRequest").back().value("castType").toString(), "window");
        ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
        board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 10; }, 60000)) << app.output().toStdString();

        // A window is sent at one size whatever its own, fitted in it without changing its proportions: the
        // window fills its place in the picture, black fills the rest, and nothing shows the desktop.
        ASSERT_EQ(peer->size(), QSize(1920, 1200));
        const QSize fitted = frame.size().scaled(peer->size(), Qt::KeepAspectRatio);
        const QRect place(QPoint((1920 - fitted.width()) / 2, (1200 - fitted.height()) / 2), fitted);
        constexpr int kStep = 8;
        constexpr int kMargin = 3 * kStep; // clear of the encoder's blur at the window's edge
        const QImage picture = peer->picture(kStep);
        ASSERT_FALSE(picture.isNull());
        int inside = 0;
        int outside = 0;
        int desktop = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QPoint at(x * kStep, y * kStep);
                const QRgb pixel = picture.pixel(x, y);
                desktop += near(pixel, kDesktopColour) ? 1 : 0;
                if (place.adjusted(kMargin, kMargin, -kMargin, -kMargin).contains(at))
                    inside += near(pixel, windowColour) ? 0 : 1;
                else if (!place.adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(at))
                    outside += near(pixel, Qt::black) ? 0 : 1;
            }
        EXPECT_EQ(inside, 0) << "points of the window's place not in its colour; the centre is "
                             << QColor(peer->centre()).name().toStdString();
        EXPECT_EQ(outside, 0) << "points around the window not black";
        EXPECT_EQ(desktop, 0) << "points in the desktop's colour";
        picture.save(RealApplication::screenshotFolder() + QStringLiteral("/cast-window-decoded-%1.png").arg(run));
        // The board is told the window's size, from the first word on: never that of the chooser's picture.
        const std::vector<QJsonObject> told = board.messages("client");
        ASSERT_GT(told.size(), resolutions);
        for (size_t i = resolutions; i < told.size(); ++i) {
            EXPECT_EQ(told[i].value("screenWidth").toInt(), frame.width());
            EXPECT_EQ(told[i].value("screenHeight").toInt(), frame.height());
        }

        ASSERT_TRUE(app.click(window, kScreenButton));
        ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == static_cast<size_t>(run); }, 20000)) << app.output().toStdString();
        peer.reset();
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    }
}

// On the TCP path the screen-cast window casts what the user chose, as it does over WebRTC: a window
// chosen in the chooser alone, and of a screen only what the allow list lets through. The board
// decodes every packet as one whole picture.
TEST_F(EndToEndCastX11, OverTcpTheChosenWindowIsCastAloneAndTheAllowListHidesWhatItLeavesOut)
{
    const QColor red(0xe0, 0x30, 0x20);
    const QColor green(0x30, 0xc0, 0x50);
    const QRect redFrame(560, 320, 320, 240);
    const QRect greenFrame(960, 80, 240, 160);
    const QString redTitle = test::uniqueTitle(QStringLiteral("cast-outsider"));
    paintTheDesktop();
    test::TestXClient client({test::xclientWindow(redTitle, QStringLiteral("LcOutsider"), redFrame, {}, red.name().mid(1)),
                              test::xclientWindow(test::uniqueTitle(QStringLiteral("cast-allowed")), QStringLiteral("LcAllowed"),
                                                  greenFrame, {}, green.name().mid(1))});
    ASSERT_TRUE(client.waitReady());
    answerStartCallTcp = true;
    const qint64 displayID = firstDisplayID();
    ASSERT_GE(displayID, 0);
    struct Row {
        const char* name;
        bool chooseTheRedWindow;
    };
    for (const Row& row : {Row{"the red window chosen", true}, Row{"the screen, the red window's program not allowed", false}}) {
        SCOPED_TRACE(row.name);
        test::FakeStreamListener video;
        test::FakeStreamListener audio;
        ASSERT_TRUE(video.listen() && audio.listen());
        QJsonObject profile = QJsonDocument::fromJson(settings(row.chooseTheRedWindow ? -1 : displayID)).object();
        profile.insert("boardVideoPort", video.port());
        profile.insert("boardAudioPort", audio.port());
        if (!row.chooseTheRedWindow) {
            profile.insert("isAllowListEnable", true);
            profile.insert("allowBundleIDs", QJsonArray{"LcAllowed"});
        }
        // Twice with one profile: the program started again casts as the first run did.
        QTemporaryDir home;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            PairedApplication app(home.path(), board, RealApplication::Launch()
                                                          .withSettings(run == 1 ? QJsonDocument(profile).toJson() : QByteArray())
                                                          .onDisplay(desktop.display()));
            const QString window = app.pairedMainWindow();
            ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
            const int requests = static_cast<int>(board.messages("castRequest").size());
            const size_t byes = board.messages("bye").size();
            const size_t resolutions = board.messages("client").size();
            ASSERT_TRUE(app.click(window, kScreenButton));
            if (row.chooseTheRedWindow) {
                const QString chooser = chooserOf(app);
                ASSERT_FALSE(chooser.isEmpty()) << app.output().toStdString();
                ASSERT_TRUE(chooseWindowTile(app, chooser, redTitle)) << app.output().toStdString();
                ASSERT_TRUE(app.click(chooser, kMirrorButton));
            }
            ASSERT_TRUE(test::waitUntil([&] { return static_cast<int>(board.messages("castRequest").size()) == requests + 1; }, 20000))
                << app.output().toStdString();
            ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
            board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
            std::vector<QByteArray> packets;
            ASSERT_TRUE(test::waitUntil([&] {
                test::FakeStreamListener::splitVideoPackets(video.connections() >= run ? video.received(run - 1) : QByteArray(), packets);
                return packets.size() >= 30;
            }, 60000)) << app.output().toStdString();
            ASSERT_TRUE(app.click(window, kScreenButton));
            ASSERT_TRUE(test::waitUntil([&] { return video.closed(run - 1) && audio.closed(run - 1); }, 20000)) << app.output().toStdString();
            ASSERT_TRUE(test::FakeStreamListener::splitVideoPackets(video.received(run - 1), packets));
            QString why;
            const std::vector<QImage> pictures = test::decodePacketsAsPictures(packets, &why);
            ASSERT_GE(pictures.size(), 10u) << why.toStdString();
            pictures.back().save(RealApplication::screenshotFolder()
                                 + (row.chooseTheRedWindow ? QStringLiteral("/cast-tcp-window-decoded-%1.png").arg(run)
                                                           : QStringLiteral("/cast-tcp-allow-list-decoded-%1.png").arg(run)));

            constexpr int kStep = 8;
            constexpr int kMargin = 3 * kStep; // clear of the encoder's blur at a window's edge
            if (row.chooseTheRedWindow) {
                // The window fitted into the picture without changing its proportions, black around it.
                const QImage& last = pictures.back();
                const QSize fitted = redFrame.size().scaled(last.size(), Qt::KeepAspectRatio);
                const QRect place(QPoint((last.width() - fitted.width()) / 2, (last.height() - fitted.height()) / 2), fitted);
                int inside = 0;
                int outside = 0;
                for (int y = 0; y < last.height(); y += kStep)
                    for (int x = 0; x < last.width(); x += kStep) {
                        const QRgb pixel = last.pixel(x, y);
                        if (place.adjusted(kMargin, kMargin, -kMargin, -kMargin).contains(x, y))
                            inside += near(pixel, red) ? 0 : 1;
                        else if (!place.adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(x, y))
                            outside += near(pixel, Qt::black) ? 0 : 1;
                    }
                EXPECT_EQ(inside, 0) << "points of the window's place not in its colour";
                EXPECT_EQ(outside, 0) << "points around the window not black";
                const std::vector<QJsonObject> told = board.messages("client");
                ASSERT_GT(told.size(), resolutions);
                for (size_t i = resolutions; i < told.size(); ++i) {
                    EXPECT_EQ(told[i].value("screenWidth").toInt(), redFrame.width());
                    EXPECT_EQ(told[i].value("screenHeight").toInt(), redFrame.height());
                }
            } else {
                // No picture shows the outsider's window; the allowed one and the desktop show.
                for (size_t i = 0; i < pictures.size(); ++i) {
                    const QImage& picture = pictures[i];
                    ASSERT_EQ(picture.size(), QSize(test::PrivateXServer::kWidth, test::PrivateXServer::kHeight));
                    int shown = 0;
                    for (int y = redFrame.top() + kMargin; y < redFrame.bottom() - kMargin; y += kStep)
                        for (int x = redFrame.left() + kMargin; x < redFrame.right() - kMargin; x += kStep)
                            shown += near(picture.pixel(x, y), Qt::black) ? 0 : 1;
                    ASSERT_EQ(shown, 0) << "picture " << i << " shows the window the allow list leaves out";
                }
                EXPECT_TRUE(near(pictures.back().pixel(greenFrame.center()), green))
                    << QColor(pictures.back().pixel(greenFrame.center())).name().toStdString();
                EXPECT_TRUE(near(pictures.back().pixel(1100, 700), kDesktopColour));
            }
            ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == byes + 1; }, 20000));
            ASSERT_TRUE(app.terminate()) << app.output().toStdString();
        }
    }
}

TEST_F(EndToEndCastX11, TheBoardsTouchesClickARealWindowOnlyWhileTheTransportIsUpAndOnlyInsideTheCastScreen)
{
    const qint64 displayID = firstDisplayID();
    ASSERT_GE(displayID, 0);
    // A window at the screen's right edge that reports the pointer events it gets: a touch right of the
    // screen would land on it if the pointer were only held at the edge.
    const int width = test::PrivateXServer::kWidth;
    const QRect frame(width - 300, 300, 300, 200);
    test::TestXClient client({test::xclientWindow("touched", QStringLiteral("LcTouched"), frame, "record", "30c050")});
    ASSERT_TRUE(client.waitReady());
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings(displayID)).onDisplay(desktop.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    const auto tap = [&](int x, int y) {
        board.sendJson({{"type", "hostTouch"}, {"x", x}, {"y", y}, {"action", "down"}});
        board.sendJson({{"type", "hostTouch"}, {"x", x}, {"y", y}, {"action", "up"}});
    };
    const QPoint inside = frame.center();
    const auto at = [](QPoint point) { return QStringLiteral(" touched %1 %2").arg(point.x()).arg(point.y()); };
    // Waits for the press and release at `point` that must come, and answers what the window got before
    // them since the `from`th event, less the pointer's way to `point`. Whatever the program posted for
    // taps it handled earlier reaches the window before them.
    const auto eventsBefore = [&](qsizetype from, QPoint point) {
        const QString press = QStringLiteral("press") + at(point);
        const QString release = QStringLiteral("release") + at(point);
        EXPECT_TRUE(test::waitUntil([&] { return client.events().mid(from).contains(release); }, 20000))
            << client.events().join('\n').toStdString();
        const QStringList events = client.events().mid(from);
        QStringList before = events.mid(0, events.indexOf(press));
        before.removeAll(QStringLiteral("motion") + at(point));
        EXPECT_LT(events.indexOf(press), events.indexOf(release)) << events.join('\n').toStdString();
        return before;
    };

    // No cast: the board's touch moves nothing.
    const qsizetype beforeTheCast = client.events().size();
    tap(inside.x(), inside.y());

    // The cast is approved and the call set up, but the board's peer has not answered: no transport.
    holdSignalling = true;
    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return !board.messages("offer").empty(); }, 30000)) << app.output().toStdString();
    tap(inside.x() + 7, inside.y() + 7);

    // The transport is up: a tap inside the screen clicks the window where the finger was, and it is the
    // first the window gets (the board's messages are handled in order, so the two taps before it would
    // have reached the window first).
    answerHeldSignalling();
    ASSERT_TRUE(app.waitForOutput("didChangeConnectionState connected", 60000)) << app.output().toStdString();
    tap(inside.x(), inside.y());
    EXPECT_EQ(eventsBefore(beforeTheCast, inside), QStringList());
    // The next taps stand alone: the program takes a down within its double-click time of the last one
    // for the second click of a pair. That time runs from the down it handled, before the release reached
    // the window (above): waiting it out from here is a time rule of the program, not a stand-in for a state.
    test::pump(static_cast<int>(MouseAction::doubleClickTime.count()));

    // Outside the cast screen (right of it, below it, before it): nothing moves. A tap inside after them
    // comes first.
    const qsizetype beforeOutside = client.events().size();
    tap(width + 50, inside.y());
    tap(width + 5000, inside.y());
    tap(-10, inside.y());
    tap(inside.x(), test::PrivateXServer::kHeight + 20);
    const QPoint later = inside + QPoint(20, 20);
    tap(later.x(), later.y());
    EXPECT_EQ(eventsBefore(beforeOutside, later), QStringList());

    // The cast ends: the board's touches move nothing again. A click of the test's own, made once the
    // cast window has gone and the tap was sent, is the first the window gets.
    const qsizetype stops = app.output().count("[ScreenCaptureKitViewController] the cast stops");
    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 1; }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[ScreenCaptureKitViewController] the cast stops") > stops; }, 20000))
        << app.output().toStdString();
    const qsizetype afterTheCast = client.events().size();
    tap(inside.x(), inside.y());
    const QPoint marker = inside - QPoint(20, 20);
    app.tool("xdotool", {"mousemove", QString::number(marker.x()), QString::number(marker.y()), "click", "1"});
    EXPECT_EQ(eventsBefore(afterTheCast, marker), QStringList());
    peer.reset();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndCastX11, ABoardLostDuringTheCastClosesTheCastWindowAndLeavesTheProgramWorking)
{
    const qint64 displayID = firstDisplayID();
    ASSERT_GE(displayID, 0);
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings(displayID)).onDisplay(desktop.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    peer = std::make_unique<BoardPeer>(board);
    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 5; }, 60000)) << app.output().toStdString();

    // The board goes away in the middle of the cast: the window closes, nothing can say "bye".
    board.abortClient();
    board.stopListening();
    ASSERT_TRUE(app.waitForOutput("[ScreenCaptureKitViewController] the cast stops (connected)", 60000)) << app.output().toStdString();
    EXPECT_TRUE(board.messages("bye").empty());
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// On an Xorg server with the dummy driver (and openbox), where an extended display is a real output
// with a monitor of its own. DISPLAY points there for the test's own X clients.
class EndToEndExtendX11 : public CastToTheBoard {
protected:
    void SetUp() override
    {
        if (!xorg.start())
            GTEST_SKIP() << "no Xorg with the dummy driver here";
        if (!xorg.startWindowManager())
            GTEST_SKIP() << "no openbox here (scripts/deps installs it)";
        previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", xorg.display().toUtf8());
        startTheBoard();
    }
    void TearDown() override
    {
        if (!previousDisplay.isNull())
            qputenv("DISPLAY", previousDisplay);
    }
    // The program's extended displays the server lists as monitors.
    int extendedDisplays() const
    {
        return static_cast<int>(xorg.monitors().filter(QLatin1String(ScreenRecorder::kExtendedDisplayName)).size());
    }
    // Home page -> Screen -> the chooser's extend tile -> Mirror; the moderator approves. False when a
    // step failed.
    bool castTheExtendedDisplay(RealApplication& app, const QString& window, int round)
    {
        if (!app.click(window, kScreenButton))
            return false;
        const QString chooser = chooserOf(app);
        if (chooser.isEmpty())
            return false;
        // The screens tab, listed anew, takes the keyboard; the tiles follow the window tab's button.
        const qsizetype shown = app.output().count("checkContentStatus screen");
        const qsizetype listed = listings(app);
        if (!app.click(chooser, kScreensTab)
            || !test::waitUntil([&] { return app.output().count("checkContentStatus screen") > shown; }, 20000)
            || !app.key(chooser, QStringLiteral("Tab")) || !chooseTile(app, chooser, "chose Extended Display", listed)
            || !app.click(chooser, kMirrorButton)
            || !test::waitUntil([&] { return static_cast<int>(board.messages("castRequest").size()) == round; }, 20000)
            || !test::waitUntil([&] { return app.output().count("the waiting sheet names Moderator Ann") == round; }, 20000))
            return false;
        board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        return true;
    }

    test::PrivateXorg xorg;
    QByteArray previousDisplay;
};

TEST_F(EndToEndExtendX11, TheExtendActionMakesTheDisplayTheBoardSeesItAndEveryEndRemovesItEvenALostBoard)
{
    const QStringList onlyTheMainOutput{QStringLiteral("DUMMY0 1920x1080+0+0")};
    ASSERT_EQ(xorg.enabledOutputs(), onlyTheMainOutput);
    // A red window of a real X client, moved onto the extended display once there is one.
    const QString title = test::uniqueTitle(QStringLiteral("extended"));
    const QColor windowColour(0xe0, 0x30, 0x20);
    test::TestXClient client({test::xclientWindow(title, QStringLiteral("LcExtended"), QRect(900, 500, 400, 300), {},
                                                  windowColour.name().mid(1))});
    ASSERT_TRUE(client.waitReady());
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings(-1)).onDisplay(xorg.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    const std::string sinkBefore = defaultDevice("get-default-sink");
    const auto count = [&](const char* type) { return static_cast<int>(board.messages(type).size()); };

    // Twice with one profile, each cast ended by the user; a third ended by losing the board.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        peer = std::make_unique<BoardPeer>(board);
        ASSERT_TRUE(castTheExtendedDisplay(app, window, round)) << app.output().toStdString();
        EXPECT_EQ(board.messages("castRequest").back().value("castType").toString(), "extend");

        // The extended display stands right of the main one, at its size, with an output of its own.
        ASSERT_TRUE(test::waitUntil([&] { return extendedDisplays() == 1; }, 20000)) << xorg.monitors().join('\n').toStdString();
        EXPECT_TRUE(xorg.monitors().join('\n').contains(QLatin1String(ScreenRecorder::kExtendedDisplayName) + QStringLiteral(" 1920/")))
            << xorg.monitors().join('\n').toStdString();
        EXPECT_EQ(xorg.enabledOutputs().size(), 2) << xorg.enabledOutputs().join('\n').toStdString();
        EXPECT_EQ(xorg.screenSize(), QSize(2 * test::PrivateXorg::kWidth, test::PrivateXorg::kHeight));

        // The board decodes the extended display: the window moved to its middle shows there.
        app.tool("xdotool", {"windowmove", "--sync", QString::number(client.id(title)),
                             QString::number(test::PrivateXorg::kWidth + 760), "390"});
        ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 10; }, 60000))
            << "frames: " << peer->frames() << "\n" << app.output().toStdString();
        EXPECT_EQ(peer->size(), QSize(test::PrivateXorg::kWidth, test::PrivateXorg::kHeight));
        EXPECT_TRUE(test::waitUntil([&] { return near(peer->centre(), windowColour); }, 20000))
            << QColor(peer->centre()).name().toStdString();
        const QImage picture = peer->picture(8);
        ASSERT_FALSE(picture.isNull());
        EXPECT_FALSE(near(picture.pixel(10, 10), windowColour)) << "only the window is red, not the whole picture";
        // The board is told the extended display's size.
        ASSERT_TRUE(test::waitUntil([&] { return count("client") > 0; }, 20000));
        EXPECT_EQ(board.messages("client").back().value("screenWidth").toInt(), test::PrivateXorg::kWidth);
        EXPECT_EQ(board.messages("client").back().value("screenHeight").toInt(), test::PrivateXorg::kHeight);
        if (round == 1)
            app.screenshotOfScreen(QStringLiteral("cast-extended-display.png"));

        if (round < 3) {
            // The Screen button again ends the cast: one "bye", and the display is gone with the screen
            // back at its own size.
            ASSERT_TRUE(app.click(window, kScreenButton));
            ASSERT_TRUE(test::waitUntil([&] { return count("bye") == round; }, 20000)) << app.output().toStdString();
            board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
        } else {
            // The board goes away mid-cast: nothing can say "bye", and the display still goes.
            const qsizetype stopsBefore = app.output().count("[ScreenCaptureKitViewController] the cast stops");
            board.abortClient();
            board.stopListening();
            ASSERT_TRUE(test::waitUntil(
                [&] { return app.output().count("[ScreenCaptureKitViewController] the cast stops") > stopsBefore; }, 60000))
                << app.output().toStdString();
            EXPECT_EQ(count("bye"), 2);
        }
        EXPECT_TRUE(test::waitUntil([&] { return extendedDisplays() == 0; }, 20000)) << xorg.monitors().join('\n').toStdString();
        EXPECT_EQ(xorg.enabledOutputs(), onlyTheMainOutput);
        EXPECT_EQ(xorg.screenSize(), QSize(test::PrivateXorg::kWidth, test::PrivateXorg::kHeight));
        peer.reset();
    }
    EXPECT_EQ(defaultDevice("get-default-sink"), sinkBefore);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The capture-session window on a screen whose mode changes mid-cast (1920x1080 to 1280x800, as a
// user's display settings do): the board is told the new size, so that its touches land right, and
// then decodes the screen at that size.
TEST_F(EndToEndExtendX11, TheCaptureSessionWindowFollowsTheScreensNewMode)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch()
                                         .withSettings(settingsWith({{"screenCastPath", "captureSession"}}))
                                         .onDisplay(xorg.display()));
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    const auto count = [&](const char* type) { return static_cast<int>(board.messages(type).size()); };
    peer = std::make_unique<BoardPeer>(board);
    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 10; }, 60000)) << app.output().toStdString();
    EXPECT_EQ(peer->size(), QSize(test::PrivateXorg::kWidth, test::PrivateXorg::kHeight));
    ASSERT_TRUE(test::waitUntil([&] { return count("client") >= 1; }, 20000));
    EXPECT_EQ(board.messages("client").back().value("screenWidth").toInt(), test::PrivateXorg::kWidth);
    const int told = count("client");

    ASSERT_TRUE(xorg.run(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("DUMMY0"),
                                                   QStringLiteral("--mode"), QStringLiteral("1280x800")}));
    ASSERT_EQ(xorg.screenSize(), QSize(1280, 800));
    ASSERT_TRUE(test::waitUntil([&] { return count("client") > told; }, 20000)) << app.output().toStdString();
    EXPECT_EQ(board.messages("client").back().value("screenWidth").toInt(), 1280);
    EXPECT_EQ(board.messages("client").back().value("screenHeight").toInt(), 800);
    EXPECT_TRUE(test::waitUntil([&] { return peer->size() == QSize(1280, 800); }, 30000))
        << "the board decodes " << peer->size().width() << "x" << peer->size().height() << "\n" << app.output().toStdString();

    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(test::waitUntil([&] { return count("bye") == 1; }, 20000)) << app.output().toStdString();
    board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
    peer.reset();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The capture-session window (the setting "screenCastPath"): the home page opens it without the
// chooser, it casts the screen it lies on over WebRTC, and the board decodes the desktop; twice in a row,
// each cast ending with one "bye" and the sound devices as they were.
TEST_F(EndToEndCastX11, TheCaptureSessionWindowCastsItsScreenOverWebRTCTwice)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch()
                                         .withSettings(settingsWith({{"screenCastPath", "captureSession"}}))
                                         .onDisplay(desktop.display()));
    paintTheDesktop();
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    const std::string sinkBefore = defaultDevice("get-default-sink");
    const auto count = [&](const char* type) { return static_cast<int>(board.messages(type).size()); };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        peer = std::make_unique<BoardPeer>(board);
        ASSERT_TRUE(app.click(window, kScreenButton));
        ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == round; }, 20000)) << app.output().toStdString();
        EXPECT_EQ(board.messages("castRequest").back().value("castType").toString(), "duplicate");
        ASSERT_TRUE(app.waitForOutput("[ScreenViewController] casting")) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("the waiting sheet names Moderator Ann") == round; }, 20000));
        board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        ASSERT_TRUE(test::waitUntil([&] { return peer->frames() >= 10; }, 60000))
            << "frames: " << peer->frames() << "\n" << app.output().toStdString();
        // 800 lines is under 1080: the screen goes out at its own size.
        EXPECT_EQ(peer->size(), QSize(test::PrivateXServer::kWidth, test::PrivateXServer::kHeight));
        EXPECT_TRUE(near(peer->centre(), kDesktopColour)) << QColor(peer->centre()).name().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return count("client") >= round; }, 20000));
        EXPECT_EQ(board.messages("client").back().value("screenWidth").toInt(), test::PrivateXServer::kWidth);
        if (round == 1)
            app.screenshotOfScreen(QStringLiteral("capture-session-cast.png"));
        ASSERT_TRUE(app.click(window, kScreenButton));
        ASSERT_TRUE(test::waitUntil([&] { return count("bye") == round; }, 20000))
            << board.lines().join('\n').toStdString() << app.output().toStdString();
        board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
        ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
        EXPECT_EQ(count("bye"), round);
        peer.reset();
    }
    EXPECT_EQ(defaultDevice("get-default-sink"), sinkBefore);
    // The capture-session window both times, never the chooser.
    EXPECT_EQ(app.output().count("[ScreenViewController] casting"), 2);
    EXPECT_FALSE(app.output().contains("[MirrorContentSelectSheet]"));
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// A board that takes the cast over TCP ("startCallTcp"): H.264 on the video socket that ffprobe reads as
// Baseline at 0.6 of the screen, and on the audio socket the sound played into the virtual speakers as
// 16-bit mono 44,100 Hz PCM, in which sox finds the tone. Stopping says "bye" once, closes both sockets
// and gives the user's default output back.
TEST_F(EndToEndCastX11, TheCaptureSessionWindowStreamsH264AndTheSpeakersSoundOverTcp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "needs sox and ffprobe";
    test::FakeStreamListener video;
    test::FakeStreamListener audio;
    ASSERT_TRUE(video.listen() && audio.listen());
    // The user's own output, the default, and the virtual speakers as the sound server shows them (a
    // sink of that description).
    std::string output;
    ASSERT_EQ(pipewire.run({"pactl", "load-module", "module-null-sink", "sink_name=desk_speakers"}, &output), 0) << output;
    ASSERT_EQ(pipewire.run({"pactl", "set-default-sink", "desk_speakers"}, &output), 0) << output;
    ASSERT_TRUE(test::waitUntil([&] { return defaultDevice("get-default-sink") == "desk_speakers\n"; }, 10000));
    ASSERT_EQ(pipewire.run({"pactl", "load-module", "module-null-sink", "sink_name=lumacaster2_speakers",
                            "sink_properties='device.description=\"Lumacaster 2 Speakers\"'"},
                           &output),
              0)
        << output;
    const std::string sinkBefore = defaultDevice("get-default-sink");
    answerStartCallTcp = true;
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch()
                                         .withSettings(settingsWith({{"screenCastPath", "captureSession"},
                                                                     {"boardVideoPort", video.port()},
                                                                     {"boardAudioPort", audio.port()}}))
                                         .onDisplay(desktop.display()));
    paintTheDesktop();
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return video.connections() == 1 && audio.connections() == 1; }, 20000))
        << app.output().toStdString();
    // The board lets the sound through; a tone plays into the default output, now the speakers.
    board.sendJson({{"type", "audio"}, {"cmd", "mute"}, {"action", "disable"}});
    ASSERT_TRUE(test::waitUntil([&] { return defaultDevice("get-default-sink").find("lumacaster2_speakers") != std::string::npos; }, 10000));
    const QString tone = home.path() + QStringLiteral("/tone.wav");
    bool made = false;
    test::runTool(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "1", tone, "synth", "4", "sine", "440", "vol", "0.5"}, &made);
    ASSERT_TRUE(made);
    QProcess player;
    player.start(QStringLiteral("paplay"), {tone});
    ASSERT_TRUE(player.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return player.state() == QProcess::NotRunning; }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return audio.received(0).size() > 44100 * 2 * 2; }, 10000))
        << audio.received(0).size() << "\n" << app.output().toStdString();

    ASSERT_TRUE(app.click(window, kScreenButton));
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 1; }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return video.closed(0) && audio.closed(0); }, 20000));
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(board.messages("bye").size(), 1u);
    EXPECT_EQ(defaultDevice("get-default-sink"), sinkBefore);

    std::vector<QByteArray> units;
    ASSERT_TRUE(test::FakeStreamListener::splitVideoPackets(video.received(0), units));
    ASSERT_GT(units.size(), 10u);
    // Each packet is one whole picture: its bottom shows the desktop as its top does.
    QString why;
    const std::vector<QImage> pictures = test::decodePacketsAsPictures(units, &why);
    ASSERT_GT(pictures.size(), 10u) << why.toStdString();
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QImage& picture = pictures[i];
        for (const QPoint at : {QPoint(picture.width() / 2, picture.height() * 9 / 10),
                                QPoint(picture.width() * 9 / 10, picture.height() * 9 / 10)})
            ASSERT_TRUE(near(picture.pixel(at), kDesktopColour))
                << "picture " << i << " at " << at.x() << "," << at.y() << ": " << QColor(picture.pixel(at)).name().toStdString();
    }
    QByteArray annexB;
    for (const QByteArray& unit : units)
        annexB += unit;
    const QString h264 = home.path() + QStringLiteral("/cast.h264");
    ASSERT_TRUE(test::writeFile(h264, annexB));
    bool ok = false;
    const QString probe = QString::fromUtf8(test::runTool(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=profile,width,height", "-of", "default=nw=1", h264}, &ok));
    ASSERT_TRUE(ok) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("Baseline"))) << probe.toStdString();
    const QSize size(test::PrivateXServer::kWidth * 6 / 10, test::PrivateXServer::kHeight * 6 / 10);
    EXPECT_TRUE(probe.contains(QStringLiteral("width=%1").arg(size.width()))) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("height=%1").arg(size.height()))) << probe.toStdString();

    // The sound between the silences before and after the tone: 440 Hz.
    QByteArray pcm = audio.received(0);
    ASSERT_EQ(pcm.size() % 2, 0);
    qsizetype first = 0;
    qsizetype last = pcm.size();
    while (first + 1 < last && pcm[first] == 0 && pcm[first + 1] == 0)
        first += 2;
    while (last - 2 > first && pcm[last - 1] == 0 && pcm[last - 2] == 0)
        last -= 2;
    pcm = pcm.mid(first, last - first);
    ASSERT_GT(pcm.size(), 44100 * 2) << "less than a second of sound";
    const QString raw = home.path() + QStringLiteral("/cast.raw");
    ASSERT_TRUE(test::writeFile(raw, pcm));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16", "-c", "1", "-L", raw, "-n", "stat"});
    ASSERT_TRUE(test::waitForProcess(sox, 20000));
    const QString stat = QString::fromUtf8(sox.readAllStandardError());
    const QRegularExpressionMatch frequency = QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s+(\\d+)")).match(stat);
    ASSERT_TRUE(frequency.hasMatch()) << stat.toStdString();
    EXPECT_NEAR(frequency.captured(1).toInt(), 440, 30) << stat.toStdString();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// A desktop that shares its screens through the ScreenCast portal, as Wayland desktops do: the real
// portal front end with the test's back end standing in for the desktop's (it answers at once and
// shares its test patterns), the program's windows on a private X server.
class EndToEndPortalCastX11 : public CastToTheBoard {
protected:
    void SetUp() override
    {
        if (const QString why = test::PrivatePortal::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (!desktop.start())
            GTEST_SKIP() << "no Xvfb or openbox here";
        startTheBoard();
        QString why;
        ASSERT_TRUE(portal.start(pipewire, {}, &why)) << why.toStdString();
    }
    RealApplication::Launch launch(QByteArray settings) const
    {
        return RealApplication::Launch().withSettings(std::move(settings)).onDisplay(desktop.display()).withVariable(
            QStringLiteral("LC_SCREEN_SOURCE"), QStringLiteral("portal"));
    }
    // The moderator approves the `castOfRun`-th cast of this run; the board's peer then decodes ten
    // pictures. False when a step failed.
    bool approveAndReceive(RealApplication& app, int castOfRun)
    {
        if (!test::waitUntil([&] { return app.output().count("the waiting sheet names Moderator Ann") == castOfRun; }, 30000))
            return false;
        board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        return test::waitUntil([&] { return peer->frames() >= 10; }, 60000);
    }
    // The screen button ends cast `round` with one "bye", and the board confirms the close.
    bool stopCast(RealApplication& app, const QString& window, int round)
    {
        if (!app.click(window, kScreenButton)
            || !test::waitUntil([&] { return static_cast<int>(board.messages("bye").size()) == round; }, 20000))
            return false;
        board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
        peer.reset();
        return true;
    }
    // The last line the back end heard of SelectSources.
    QByteArray lastSelect()
    {
        const QByteArray said = portal.backEndOutput();
        const QByteArray from = said.mid(said.lastIndexOf("select "));
        return from.left(from.indexOf('\n'));
    }
    QJsonObject savedSettings(const QTemporaryDir& home) const
    {
        QFile file(home.path() + QStringLiteral("/config_home/Lumacaster2/Lumacaster2.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    test::PrivateDesktop desktop;
    test::PrivatePortal portal;
};

// Twice with one profile: a window the desktop lets the user pick keeps its size and is asked for each
// time; the display cast with "Remember my choice" keeps the desktop's answer past the restart, stored
// privately and never logged; the desktop's "stop sharing" ends the cast with words and one "bye".
TEST_F(EndToEndPortalCastX11, TheDesktopsAnswerIsKeptOnlyForTheRememberedDisplayAndItsStopEndsTheCast)
{
    QTemporaryDir home;
    QString firstGrant;
    {
        PairedApplication app(home.path(), board, launch(settings(-1)));
        ASSERT_TRUE(app.waitForOutput("screens through the ScreenCast portal")) << app.output().toStdString();
        const QString window = app.pairedMainWindow();
        ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();

        // The chooser: no virtual monitors here, so its extend tile says so and cannot be chosen.
        peer = std::make_unique<BoardPeer>(board);
        qsizetype listed = listings(app);
        ASSERT_TRUE(app.click(window, kScreenButton));
        QString chooser = chooserOf(app);
        ASSERT_FALSE(chooser.isEmpty()) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return listings(app) > listed; }, 20000)) << app.output().toStdString();
        app.screenshotOfScreen(QStringLiteral("portal-chooser.png"));
        ASSERT_TRUE(app.click(chooser, QPoint(493, 230)));
        ASSERT_TRUE(app.waitForOutput("Extended Display is not available here: This desktop's screen-cast portal offers no virtual monitors"))
            << app.output().toStdString();

        // A window, picked in the desktop's own dialog: asked for, not kept, and cast at its own size.
        ASSERT_TRUE(chooseWindowTileNamed(app, chooser, "A window you pick")) << app.output().toStdString();
        ASSERT_TRUE(app.click(chooser, kMirrorButton));
        ASSERT_TRUE(approveAndReceive(app, 1)) << app.output().toStdString() << portal.backEndOutput().toStdString();
        EXPECT_EQ(lastSelect(), "select types=2 cursor=2 persist=0 restore=no");
        EXPECT_EQ(peer->size(), QSize(180, 240)) << "no bars around the window";
        ASSERT_TRUE(test::waitUntil([&] {
            return !board.messages("client").empty() && board.messages("client").back().value("screenWidth").toInt() == 180;
        }, 20000)) << board.lines().join('\n').toStdString();
        EXPECT_EQ(board.messages("client").back().value("screenHeight").toInt(), 240);
        ASSERT_TRUE(stopCast(app, window, 1));

        // The display, with "Remember my choice": the desktop may keep the answer for good.
        peer = std::make_unique<BoardPeer>(board);
        listed = listings(app);
        ASSERT_TRUE(app.click(window, kScreenButton));
        chooser = chooserOf(app);
        ASSERT_FALSE(chooser.isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return listings(app) > listed; }, 20000)) << app.output().toStdString();
        ASSERT_TRUE(app.click(chooser, kRememberBox));
        ASSERT_TRUE(app.click(chooser, kMirrorButton));
        ASSERT_TRUE(approveAndReceive(app, 2)) << app.output().toStdString() << portal.backEndOutput().toStdString();
        EXPECT_EQ(lastSelect(), "select types=1 cursor=2 persist=2 restore=no");
        const QImage picture = peer->picture(1);
        EXPECT_TRUE(near(picture.pixel(picture.width() * 3 / 8, picture.height() / 2), QColor(Qt::blue)));
        EXPECT_TRUE(near(picture.pixel(picture.width() * 5 / 8, picture.height() / 2), QColor(Qt::yellow)));
        ASSERT_TRUE(stopCast(app, window, 2));
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
        firstGrant = savedSettings(home).value("rememberedScreenGrant").toString();
        ASSERT_FALSE(firstGrant.isEmpty()) << QJsonDocument(savedSettings(home)).toJson().toStdString();
        // The grant shares the screen without asking: the run's secret check looks for it everywhere else.
        test::noteSecret(firstGrant);
        EXPECT_FALSE(app.output().contains(firstGrant.toUtf8())) << "a grant is never logged";
    }
    {
        // The same profile: the remembered display is cast at once, and the desktop does not ask.
        PairedApplication app(home.path(), board, launch({}));
        const QString window = app.pairedMainWindow();
        ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
        peer = std::make_unique<BoardPeer>(board);
        ASSERT_TRUE(app.click(window, kScreenButton));
        ASSERT_TRUE(approveAndReceive(app, 1)) << app.output().toStdString() << portal.backEndOutput().toStdString();
        EXPECT_EQ(lastSelect(), "select types=1 cursor=2 persist=2 restore=yes");

        // The desktop stops sharing: the cast ends, the user reads why, the board hears one "bye".
        portal.tellBackEnd("close");
        ASSERT_TRUE(app.waitForOutput("the user reads: The desktop stopped sharing the screen"))
            << app.output().toStdString() << portal.backEndOutput().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return board.messages("bye").size() == 3; }, 20000)) << app.output().toStdString();
        app.screenshotOfScreen(QStringLiteral("portal-desktop-stopped.png"));
        board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
        // By the program's next keepalives but one it has read the board's "close" and written its answer.
        ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
        EXPECT_EQ(board.messages("bye").size(), 3u);
        peer.reset();
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
        const QString secondGrant = savedSettings(home).value("rememberedScreenGrant").toString();
        EXPECT_FALSE(secondGrant.isEmpty()) << "the grant the desktop gave for this cast is kept";
        test::noteSecret(secondGrant);
        EXPECT_FALSE(app.output().contains(secondGrant.toUtf8()));
        const QFileInfo file(home.path() + QStringLiteral("/config_home/Lumacaster2/Lumacaster2.json"));
        EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther), QFileDevice::Permissions());
        for (const QFileInfo& log : QDir(home.path() + QStringLiteral("/state_home/Lumacaster2")).entryInfoList(QDir::Files)) {
            QFile content(log.filePath());
            ASSERT_TRUE(content.open(QIODevice::ReadOnly));
            const QByteArray text = content.readAll();
            EXPECT_FALSE(text.contains(firstGrant.toUtf8()) || text.contains(secondGrant.toUtf8())) << log.fileName().toStdString();
        }
    }
}

} // namespace
} // namespace lc
