// The shipped executable under openbox on a small screen (1024 x 600) at scale 1 and 2, and on a 4K screen at
// scale 2: the main window and the feature windows the home page opens lie wholly on the screen, title bar
// included, however large they would like to be, and the feature windows open beside the main window; a
// second launch with the same profile opens the main window on the screen again. Screenshots of the whole
// screen are written for a person to look at.

#include "FakeBoard.h"
#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "PairedApplication.h"
#include "TestUtil.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMargins>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace lc {
namespace {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

// A screen and the scale the program runs at on it.
struct Desk {
    QSize screen;
    int scale;
    const char* name;
};
const QString kMainTitle = QStringLiteral("Lumacaster 2");
// Points of the pages (window coordinates, scale 1), as the other end-to-end tests click them.
const QPoint kScreenButton{213, 176};
const QPoint kBoardScreenButton{213, 309};
const QPoint kVideoButton{213, 508};
const QPoint kPhotoButton{88, 508};

// The frame openbox drew around the window `id` (left, top, right, bottom, pixels), as it tells clients.
std::optional<QMargins> frameExtents(const RealApplication& app, const QString& id)
{
    static const QRegularExpression values(QStringLiteral(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))"));
    const QRegularExpressionMatch match = values.match(app.tool("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}));
    if (!match.hasMatch())
        return std::nullopt;
    return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(), match.captured(4).toInt());
}

class WindowPlacementX11 : public testing::TestWithParam<Desk> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        if (!desktop.start())
            GTEST_SKIP() << "no private desktop (Xvfb and openbox)";
        board.script().hostInfoExtras = {{"screenWidth", 1920}, {"screenHeight", 1080}, {"synchronizationMode", "tcp"}};
        // The board lets every cast wait for its moderator.
        board.script().onLine = [this](const QString& line) {
            if (QJsonDocument::fromJson(line.toUtf8()).object().value("type").toString() == QLatin1String("castRequest"))
                board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "feedback"},
                                {"controllerName", "Moderator Ann"}});
        };
        ASSERT_TRUE(board.listen());
        ASSERT_TRUE(screen.listen());
    }

    int scale() const { return GetParam().scale; }
    QSize screenSize() const { return GetParam().screen; }
    // Whether the home page fits the screen at this scale (else it scrolls, and its lower buttons are reached
    // from the keyboard).
    bool pageFits() const { return screenSize().height() >= 700 * scale(); }
    QString shot(const QString& name) const
    {
        return QStringLiteral("placement-%1x%2-@%3x-%4.png").arg(screenSize().width()).arg(screenSize().height()).arg(scale()).arg(name);
    }

    // `more` settings add to those of a paired profile that has seen every tutorial.
    RealApplication::Launch launch(const QJsonObject& more = {}) const
    {
        QJsonObject all{{"boardScreenPort", screen.port()}, {"mediaServerPort", 0}, {"isScreenMirrorTutorial", true},
                        {"isSyncTutorial", true}};
        for (auto it = more.begin(); it != more.end(); ++it)
            all.insert(it.key(), it.value());
        const QByteArray settings = PairedApplication::settings(board, all);
        return RealApplication::Launch()
            .withSettings(settings)
            .onDisplay(desktop.display())
            .withVariable(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale()))
            // The program tells at debug level when it has seen a window framed.
            .withVariable(QStringLiteral("LC_LOG_LEVEL"), QStringLiteral("debug"));
    }

    // Waits until the window `id` has its frame and all of it lies on the screen. For a window just shown,
    // titled `shownTitle`, it first waits until the program has stopped watching for its frame (it moves
    // the window once the window manager has framed it, and never again).
    void expectWhollyOnScreen(RealApplication& app, const QString& id, const QString& what, const QString& shownTitle = {}) const
    {
        QRect outer;
        QMargins frame;
        const auto onScreen = [&] {
            const std::optional<QMargins> extents = frameExtents(app, id);
            if (!extents)
                return false;
            frame = *extents;
            outer = app.geometry(id).marginsAdded(frame);
            return outer.isValid() && QRect(QPoint(), screenSize()).contains(outer);
        };
        const auto where = [&] {
            return QStringLiteral("%1: frame %2,%3 %4x%5 (title bar %6 px)")
                .arg(what)
                .arg(outer.x())
                .arg(outer.y())
                .arg(outer.width())
                .arg(outer.height())
                .arg(frame.top())
                .toStdString();
        };
        // A window manager that answers late frames the window late, and the program moves it then.
        if (!shownTitle.isEmpty()) {
            ASSERT_TRUE(app.waitForOutput(QStringLiteral("[WindowContent] \"%1\" is ").arg(shownTitle))) << app.output().toStdString();
        }
        ASSERT_TRUE(test::waitUntil(onScreen)) << where();
        // openbox draws a title bar: the check above saw a real frame.
        EXPECT_GT(frame.top(), 0) << where();
    }

    // The main window on the home page of the loopback board, paired from the keyboard; empty when a step
    // failed.
    QString connect(PairedApplication& app) const
    {
        const QString window = app.mainWindow();
        if (window.isEmpty() || !app.enterPairingCode(window, scale()) || !app.waitForOutput("[HomeViewController] home page shown"))
            return {};
        return window;
    }

    // Opens the file panel with `button` and picks `names` from `folder`, typed as whole paths.
    static void pick(RealApplication& app, const QString& window, QPoint button, const QString& panelTitle,
                     const QString& folder, const QStringList& names)
    {
        ASSERT_TRUE(app.click(window, button));
        const QString panel = app.waitForWindow(panelTitle);
        ASSERT_FALSE(panel.isEmpty()) << app.output().toStdString();
        QStringList paths;
        for (const QString& name : names)
            paths << QStringLiteral("\"%1/%2\"").arg(folder, name);
        ASSERT_TRUE(app.type(panel, paths.join(QLatin1Char(' '))));
        ASSERT_TRUE(app.key(panel, QStringLiteral("Return")));
    }

    // The frame of the window `id`, title bar included, in pixels of the screen.
    static QRect outerFrame(const RealApplication& app, const QString& id)
    {
        const std::optional<QMargins> extents = frameExtents(app, id);
        return extents ? app.geometry(id).marginsAdded(*extents) : QRect();
    }

    // The feature window `id` opens beside the main window `main`: to its right, to its left or over its
    // middle, with the tops of their frames level, except where a screen edge holds it back.
    void expectBesideTheMainWindow(const RealApplication& app, const QString& id, const QString& main, const QString& what) const
    {
        const QRect window = outerFrame(app, id);
        const QRect anchor = outerFrame(app, main);
        ASSERT_TRUE(window.isValid() && anchor.isValid()) << what.toStdString();
        const QRect screenArea(QPoint(), screenSize());
        const int slack = scale();
        const int gap = 12 * scale() + slack;
        const bool atAnEdge = window.left() <= screenArea.left() || window.right() >= screenArea.right();
        const bool toTheRight = window.left() > anchor.right() && window.left() - anchor.right() <= gap;
        const bool toTheLeft = window.right() < anchor.left() && anchor.left() - window.right() <= gap;
        const bool overTheMiddle = std::abs(window.center().x() - anchor.center().x()) <= slack;
        EXPECT_TRUE(atAnEdge || toTheRight || toTheLeft || overTheMiddle)
            << what.toStdString() << ": frame x " << window.left() << ".." << window.right() << ", main window's "
            << anchor.left() << ".." << anchor.right();
        // A window placed before its window manager told its frame may sit a title bar higher or lower.
        const std::optional<QMargins> frame = frameExtents(app, id);
        const bool level = std::abs(window.top() - anchor.top()) <= slack + (frame ? frame->top() : 0);
        const bool heldUp = window.bottom() >= screenArea.bottom() - slack;
        EXPECT_TRUE(level || heldUp) << what.toStdString() << ": frame top " << window.top() << ", main window's "
                                     << anchor.top();
    }

    // Waits for the window titled `title`, checks it, photographs the screen and closes it through the
    // window manager; a cast waiting for the moderator is approved first, which takes its sheet away.
    void checkFeatureWindow(RealApplication& app, const QString& title, const QString& name, bool waitsForModerator)
    {
        QString id;
        ASSERT_FALSE((id = app.waitForWindow(title)).isEmpty()) << app.output().toStdString();
        expectWhollyOnScreen(app, id, title, title);
        const QString main = app.window(kMainTitle);
        ASSERT_FALSE(main.isEmpty());
        expectBesideTheMainWindow(app, id, main, title);
        app.screenshotOfScreen(shot(name));
        if (waitsForModerator) {
            ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
            // The sheet hangs from the window's top, centred on it, wherever the window manager put the window.
            QString sheet;
            ASSERT_FALSE((sheet = app.waitForWindow(QStringLiteral("Waiting for the host to respond…"))).isEmpty());
            QRect hung;
            QRect window;
            const bool hangs = test::waitUntil([&] {
                hung = app.geometry(sheet);
                window = app.geometry(id);
                return std::abs(hung.center().x() - window.center().x()) <= 2 * scale() && hung.top() >= window.top()
                       && hung.top() <= window.top() + 80 * scale();
            });
            EXPECT_TRUE(hangs) << title.toStdString() << ": sheet at " << hung.x() << "," << hung.y() << ", window at "
                               << window.x() << "," << window.y() << " " << window.width() << " wide";
            const auto approvals = app.output().count("[MediaShareViewController] approved");
            board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
            ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[MediaShareViewController] approved") > approvals; }, 20000))
                << app.output().toStdString();
        }
        ASSERT_TRUE(app.key(id, QStringLiteral("alt+F4")));
        ASSERT_TRUE(test::waitUntil([&] { return app.window(title).isEmpty(); }, 20000)) << app.output().toStdString();
    }

    test::PrivateDesktop desktop{GetParam().screen};
    FakeBoard board{QHostAddress::LocalHost};
    test::FakeWebSocketPeer screen;
};

TEST_P(WindowPlacementX11, EveryWindowLiesWhollyOnASmallScreen)
{
    QTemporaryDir home;
    {
        PairedApplication app(home.path(), board, launch());
        ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
        QString main;
        ASSERT_FALSE((main = app.waitForWindow(kMainTitle)).isEmpty());
        expectWhollyOnScreen(app, main, QStringLiteral("the discovery page"), kMainTitle);
        app.screenshotOfScreen(shot(QStringLiteral("discovery")));

        ASSERT_EQ(connect(app), main) << app.output().toStdString();
        expectWhollyOnScreen(app, main, QStringLiteral("the home page"));
        app.screenshotOfScreen(shot(QStringLiteral("home")));

        if (pageFits()) {
            ASSERT_TRUE(app.click(main, kBoardScreenButton * scale()));
        } else {
            // The button lies below the window's visible part: the keyboard reaches it, and the page
            // scrolls to it. The screen button takes the focus from a press released elsewhere.
            const QPoint press = kScreenButton * scale();
            app.tool("xdotool", {"windowactivate", "--sync", main, "mousemove", "--window", main, QString::number(press.x()),
                                 QString::number(press.y()), "mousedown", "1", "mousemove", "--window", main, "5",
                                 QString::number(press.y()), "mouseup", "1"});
            ASSERT_TRUE(app.key(main, QStringLiteral("Tab")));
            ASSERT_TRUE(app.key(main, QStringLiteral("space")));
        }
        checkFeatureWindow(app, QStringLiteral("Board Screen"), QStringLiteral("board-view"), false);

        if (pageFits()) {
            QTemporaryDir files;
            for (const char* name : {"clip1.mp4", "clip2.mp4"})
                ASSERT_TRUE(test::ffmpeg({"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=320x180:rate=25",
                                          "-c:v", "libx264", "-pix_fmt", "yuv420p", files.filePath(QLatin1String(name))}));
            for (const char* name : {"one.png", "two.png"}) {
                QImage picture(1600, 1200, QImage::Format_RGB32);
                picture.fill(Qt::darkGreen);
                ASSERT_TRUE(picture.save(files.filePath(QLatin1String(name))));
            }
            ASSERT_NO_FATAL_FAILURE(pick(app, main, kVideoButton * scale(), QStringLiteral("Choose a video file"), files.path(),
                                         {"clip1.mp4", "clip2.mp4"}));
            checkFeatureWindow(app, QStringLiteral("clip1.mp4 (1 / 2)"), QStringLiteral("video"), true);
            ASSERT_NO_FATAL_FAILURE(pick(app, main, kPhotoButton * scale(), QStringLiteral("Choose an image file"), files.path(),
                                         {"one.png", "two.png"}));
            checkFeatureWindow(app, QStringLiteral("one.png (1 / 2)"), QStringLiteral("image"), true);
        }
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    }
    // Again with the same profile: the main window opens where it was left, and on the screen.
    RealApplication again(home.path(), launch());
    ASSERT_TRUE(again.waitForOutput("main window shown with DiscoveryViewController")) << again.output().toStdString();
    QString main;
    ASSERT_FALSE((main = again.waitForWindow(kMainTitle)).isEmpty());
    expectWhollyOnScreen(again, main, QStringLiteral("the discovery page, launched again"), kMainTitle);
    ASSERT_TRUE(again.terminate()) << again.output().toStdString();
}

// A window manager too busy to tell, when the program asks, the frame it will draw (its answer comes after the
// program stopped waiting for it): the windows are placed without their frames, and each is still brought
// wholly onto the screen once its window manager has framed it. On the large screen, where nothing else would
// move a window that opens at the top.
TEST_P(WindowPlacementX11, AWindowManagerThatAnswersLateStillHasEveryFrameOnTheScreen)
{
    if (screenSize() != QSize(3840, 2160))
        GTEST_SKIP() << "runs on the large screen";
    QTemporaryDir home;
    ASSERT_TRUE(desktop.pauseWindowManager(true));
    PairedApplication app(home.path(), board, launch());
    const bool unanswered = app.waitForOutput("[WindowFrameExtents] the window manager did not tell the frame");
    ASSERT_TRUE(desktop.pauseWindowManager(false));
    ASSERT_TRUE(unanswered) << app.output().toStdString();
    QString main;
    ASSERT_TRUE(test::waitUntil([&] { return !(main = app.window(kMainTitle)).isEmpty(); }, 20000));
    expectWhollyOnScreen(app, main, QStringLiteral("the discovery page"), kMainTitle);
    ASSERT_EQ(connect(app), main) << app.output().toStdString();
    ASSERT_TRUE(app.click(main, kBoardScreenButton * scale()));
    checkFeatureWindow(app, QStringLiteral("Board Screen"), QStringLiteral("board-view-late-frame"), false);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The privacy policy that seven clicks on the discovery page's illustration open, before any log is sent:
// a document window of its own, asked to open at (200, 200), which a 600-pixel screen cannot hold there.
TEST_P(WindowPlacementX11, TheLogUploadPrivacyPolicyLiesWhollyOnASmallScreen)
{
    if (scale() != 1)
        GTEST_SKIP() << "the document (696 x 566 points) is larger than the small screen at 2x, and the large one holds it";
    QTemporaryDir home;
    RealApplication app(home.path(), launch({{"isPrivacyPolicyAgreed", false}}));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString main;
    ASSERT_FALSE((main = app.waitForWindow(kMainTitle)).isEmpty());
    // The illustration's middle, below the menu bar.
    app.tool("xdotool", {"windowactivate", "--sync", main, "mousemove", "--window", main, "108", "125", "click", "--repeat",
                         "7", "--delay", "60", "1"});
    QString policy;
    ASSERT_FALSE((policy = app.waitForWindow(QStringLiteral("Privacy Policy"))).isEmpty())
        << app.output().toStdString();
    expectWhollyOnScreen(app, policy, QStringLiteral("the privacy policy"), QStringLiteral("Privacy Policy"));
    app.screenshotOfScreen(shot(QStringLiteral("privacy-policy")));
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowPlacementX11,
                         testing::Values(Desk{{1024, 600}, 1, "At1x"}, Desk{{1024, 600}, 2, "At2x"},
                                         Desk{{3840, 2160}, 2, "On4KAt2x"}),
                         [](const testing::TestParamInfo<Desk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lc
