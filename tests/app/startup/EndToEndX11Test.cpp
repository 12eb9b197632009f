// The shipped executable from a fresh profile against a board in the test run's network: the consent
// documents answered with real input events, a connection by pairing code, and what the board sees.

#include "FakeBoard.h"
#include "PairedApplication.h"
#include "PrivateNetwork.h"
#include "ProcessResources.h"
#include "TestUtil.h"

#include "app/discovery/PasswordSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

// Window-relative points (below the 19-pixel menu bar) of the 696 x 566 consent page and the discovery page.
const QPoint kDocumentText{300, 300};
const QPoint kAgreeCheckbox{47, 472};
const QPoint kAgreeButton{413, 545};
const QPoint kConfirmButton{348, 545};

// A fresh profile: it knows only where the board listens.
QByteArray freshProfile(const FakeBoard& board)
{
    return QStringLiteral(R"({"boardControlPort": %1})").arg(board.port()).toUtf8();
}

// Every file in a folder together, and their text.
std::pair<qint64, QByteArray> folderContents(const QString& path)
{
    qint64 bytes = 0;
    QByteArray text;
    for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files)) {
        bytes += file.size();
        QFile read(file.filePath());
        if (read.open(QIODevice::ReadOnly))
            text += read.readAll();
    }
    return {bytes, text};
}

class EndToEndX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        // The program watches the network and reacts to its changes; other tests' changes stay out.
        QString why;
        if (!test::enterPrivateNetwork(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(QFile::exists(RealApplication::executable()));
        ASSERT_TRUE(desktop.start()) << "needs Xvfb and openbox";
        board.script().askPassword = true;
        ASSERT_TRUE(board.listen());
    }

    // Starts the program on this test's own desktop.
    RealApplication::Launch launch(QByteArray settings = {}) const
    {
        return RealApplication::Launch().withSettings(std::move(settings)).onDisplay(desktop.display());
    }

    // Scrolls a consent document to its end with the mouse wheel, ticks its box and presses `button`.
    static void answerDocument(RealApplication& app, const QString& window, int documentsSoFar, QPoint button)
    {
        ASSERT_TRUE(app.click(window, kDocumentText));
        app.tool("xdotool", {"click", "--repeat", "60", "--delay", "15", "5"});
        ASSERT_TRUE(test::waitUntil(
            [&] { return app.output().count("[Terms] User scrolled to bottom") > documentsSoFar; }, 20000))
            << app.output().toStdString();
        ASSERT_TRUE(app.click(window, kAgreeCheckbox));
        ASSERT_TRUE(app.click(window, button));
    }

    // Types the board's pairing code into the discovery page and presses Return.
    void connectByCode(PairedApplication& app, const QString& window)
    {
        ASSERT_TRUE(app.enterPairingCode(window));
        ASSERT_TRUE(board.waitForClient(20000)) << app.output().toStdString();
    }

    // Answers the board's password request in the sheet the program shows (a window of its own, told
    // from the "Connecting" sheet by its size).
    void answerPassword(RealApplication& app, const QString& password)
    {
        ASSERT_TRUE(app.waitForOutput("[PasswordSheet] the board asks for its password")) << app.output().toStdString();
        QString sheet;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                for (const QString& id : app.windows(QStringLiteral("Lumacaster 2")))
                    if (app.geometry(id).size() == QSize(PasswordSheet::kWidth, PasswordSheet::kHeight))
                        sheet = id;
                return !sheet.isEmpty();
            },
            20000))
            << app.output().toStdString();
        app.screenshot("Lumacaster 2", "end-to-end-password.png", [](const QImage&) { return true; });
        ASSERT_TRUE(app.type(sheet, password));
    }

    QString uidOfFirstClientInfo(size_t index) const
    {
        const auto infos = board.messages(QStringLiteral("clientInfo"));
        return infos.size() > index ? infos[index].value("uid").toString() : QString();
    }

    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress::LocalHost};
};

TEST_F(EndToEndX11, AFreshProfileConsentsConnectsByCodeAndTellsTheBoardOneStableIdentity)
{
    QTemporaryDir home;
    {
        PairedApplication app(home.path(), board, launch(freshProfile(board)));
        ASSERT_TRUE(app.waitForOutput("main window shown with TermsViewController")) << app.output().toStdString();
        QString window = app.waitForWindow(QStringLiteral("End User License Agreement"));
        if (window.isEmpty())
            window = app.mainWindow();
        ASSERT_FALSE(window.isEmpty());
        app.screenshot(app.tool("xprop", {"-id", window, "WM_NAME"}).section('"', 1, 1), "end-to-end-eula.png",
                       [](const QImage&) { return true; });
        answerDocument(app, window, 0, kAgreeButton);
        ASSERT_TRUE(app.waitForOutput("didAgreeClick agreeCheckbox.state = 1")) << app.output().toStdString();
        answerDocument(app, window, 1, kConfirmButton);
        ASSERT_TRUE(app.waitForOutput("didConfirmClick agreeCheckbox.state = 1")) << app.output().toStdString();
        answerDocument(app, window, 2, kAgreeButton);
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("didAgreeClick agreeCheckbox.state = 1") == 2; }, 20000))
            << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[DiscoveryViewController] App Version")) << app.output().toStdString();

        // The tutorial over the page goes with one click anywhere.
        window = app.mainWindow();
        app.screenshot("Lumacaster 2", "end-to-end-tutorial.png", [](const QImage&) { return true; });
        ASSERT_TRUE(app.click(window, QPoint(200, 300)));
        connectByCode(app, window);
        answerPassword(app, QStringLiteral("1234"));

        ASSERT_TRUE(test::waitUntil([&] { return !board.messages("clientInfo").empty(); }, 20000))
            << app.output().toStdString();
        const auto passwords = board.messages(QString::fromLatin1(FakeBoard::kConnectPasswordType));
        ASSERT_EQ(passwords.size(), 1u);
        EXPECT_EQ(passwords.front().value("password").toString(), "1234")
            << QJsonDocument(passwords.front()).toJson().toStdString();
        // Admitted: the keepalive goes on, one "hi" after another.
        const int hiBefore = board.count(QStringLiteral("hi"));
        ASSERT_TRUE(test::waitUntil([&] { return board.count(QStringLiteral("hi")) >= hiBefore + 2; }, 20000))
            << board.lines().join('\n').toStdString();
        app.screenshot("Lumacaster 2", "end-to-end-admitted.png", [](const QImage&) { return true; });
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    }
    const QString first = uidOfFirstClientInfo(0);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(board.messages("clientInfo").size(), 1u);

    // The same computer a second time: the same identifier.
    ASSERT_TRUE(board.waitForNoClient(20000));
    {
        PairedApplication app(home.path(), board, launch());
        ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
        const QString window = app.mainWindow();
        connectByCode(app, window);
        answerPassword(app, QStringLiteral("1234"));
        ASSERT_TRUE(test::waitUntil([&] { return board.messages("clientInfo").size() == 2; }, 20000))
            << app.output().toStdString();
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    }
    EXPECT_EQ(uidOfFirstClientInfo(1), first);
}

TEST_F(EndToEndX11, ABoardThatStopsAnsweringEndsInTheReconnectLoop)
{
    board.script().askPassword = false;
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch(PairedApplication::settings(board)));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = app.mainWindow();
    connectByCode(app, window);
    ASSERT_TRUE(test::waitUntil([&] { return !board.messages("clientInfo").empty(); }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("[HomeViewController] home page shown for")) << app.output().toStdString();
    app.screenshot("Lumacaster 2", "end-to-end-home.png", [](const QImage&) { return true; });

    // The board goes silent: no "ack" any more. The client gives the session up, goes back to the
    // discovery page and keeps knocking from there.
    board.script().answerHi = false;
    const int accepted = board.connectionsAccepted();
    ASSERT_TRUE(test::waitUntil([&] { return board.connectionsAccepted() > accepted; }, 60000))
        << app.output().toStdString();
    // The program's output comes through a pipe that may lag behind the board's connection.
    const auto discoveryPagesShown = [&] { return app.output().count("[DiscoveryViewController] App Version"); };
    ASSERT_TRUE(test::waitUntil([&] { return discoveryPagesShown() >= 2; }, 20000)) << app.output().toStdString();
    EXPECT_EQ(discoveryPagesShown(), 2) << app.output().toStdString();
    app.screenshot("Lumacaster 2", "end-to-end-reconnecting.png", [](const QImage&) { return true; });
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndX11, ABoardOfAnotherProtocolGenerationEndsInTheUpdateAlert)
{
    board.script().askPassword = false;
    board.script().matchCode = 10;
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch(PairedApplication::settings(board)));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = app.mainWindow();
    connectByCode(app, window);
    ASSERT_TRUE(app.waitForOutput("[AppSheetPresenter] this client needs an update")) << app.output().toStdString();
    ASSERT_TRUE(board.waitForNoClient(20000)) << app.output().toStdString();
    app.screenshot("Lumacaster 2", "end-to-end-client-needs-update.png", [](const QImage&) { return true; });
    EXPECT_FALSE(app.output().contains("[HomeViewController] home page shown for"));
    EXPECT_EQ(board.connectionsAccepted(), 1);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The drop-down of boards in the home page's toolbar: the bounds of its fill (the panel's colour, found
// nowhere else in the toolbar) in a grab of the main window at `scale`, or empty.
QRect dropDownIn(const QImage& window, int scale)
{
    constexpr QRgb kDropDownFill = 0xff3f446d;
    QRect bounds;
    // The menu bar and the toolbar: the page under them has panels of the same colour.
    const int toolbarBottom = std::min(window.height(), 57 * scale);
    for (int y = 0; y < toolbarBottom; ++y)
        for (int x = 0; x < window.width(); ++x)
            if (window.pixel(x, y) == kDropDownFill)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// At rest on the home page the program holds no plug-in of Qt's for pictures: the drop-down's arrow is one
// built into the program, drawn by the drop-down. An image named in a style sheet is read through an icon
// and measured by an image reader: for an SVG that loads the SVG icon engine and the SVG image format (and
// the SVG library with them); for a picture of any other kind, every image-format plugin, to guess its
// format. (The SVG library itself comes with the first picture drawn, which a fresh profile's first visit
// of the page draws for the cache folder.) The drop-down, closed and open, is photographed for a person
// to compare.
void restOnTheHomePage(test::FakeBoard& board, const test::PrivateDesktop& desktop, int scale)
{
    board.script().askPassword = false;
    QTemporaryDir home;
    PairedApplication app(home.path(), board,
                          RealApplication::Launch()
                              .withSettings(PairedApplication::settings(board))
                              .onDisplay(desktop.display())
                              .withVariable(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale)));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = app.mainWindowInCorner();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(app.enterPairingCode(window, scale));
    ASSERT_TRUE(app.waitForOutput("[HomeViewController] home page shown for")) << app.output().toStdString();

    const QString suffix = QStringLiteral("@%1x.png").arg(scale);
    const QImage page = app.screenshot("Lumacaster 2", "home-drop-down-page" + suffix, [&](const QImage& image) {
        return dropDownIn(image, scale).width() > 150 * scale;
    });
    const QRect dropDown = dropDownIn(page, scale);
    ASSERT_GT(dropDown.width(), 150 * scale);
    page.copy(dropDown.adjusted(-4 * scale, -4 * scale, 4 * scale, 4 * scale))
        .save(RealApplication::screenshotFolder() + "/home-drop-down-closed" + suffix);
    // Opened with a click and photographed on the screen (its list is a window of its own), then closed.
    ASSERT_TRUE(app.click(window, dropDown.center()));
    test::waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(app.screenshotOfScreen("home-drop-down-open" + suffix));
    app.keyToFocus(QStringLiteral("Escape"));
    test::waitUntil([] { return false; }, 1000);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    ASSERT_TRUE(mapped.contains("libQt6Widgets.so"));
    for (const char* library : {"/iconengines/", "/imageformats/"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndX11, TheHomePageRestsWithoutPicturePlugins)
{
    restOnTheHomePage(board, desktop, 1);
}

TEST_F(EndToEndX11, TheHomePageRestsWithoutPicturePluginsAtScale2)
{
    restOnTheHomePage(board, desktop, 2);
}

TEST_F(EndToEndX11, ABoardFloodingTheSessionNeitherGrowsTheProgramNorItsLog)
{
    board.script().askPassword = false;
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch(PairedApplication::settings(board)));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = app.mainWindow();
    connectByCode(app, window);
    ASSERT_TRUE(app.waitForOutput("[HomeViewController] home page shown for")) << app.output().toStdString();
    const qint64 before = test::ProcessResources::residentBytesOf(app.pid());

    // 200 MB of messages for the windows, written as fast as the connection takes them, from a thread of
    // the board's own: the program reads only as fast as it handles them.
    const QByteArray unit = QJsonDocument(QJsonObject{{"type", "mediaPlaybackTime"}, {"time", 5678},
                                                      {"note", QString(1000, QLatin1Char('n'))}})
                                .toJson(QJsonDocument::Compact)
        + '\n';
    const qint64 total = 200ll * 1024 * 1024 / unit.size() * unit.size();
    board.floodAtFullSpeed(unit, total);
    qint64 peak = before;
    ASSERT_TRUE(test::waitUntil([&] {
        peak = std::max(peak, test::ProcessResources::residentBytesOf(app.pid()));
        return !board.isFlooding();
    }, 600000));
    // Still admitted: the keepalive goes on after the flood.
    const int hiAfter = board.count(QStringLiteral("hi"));
    ASSERT_TRUE(test::waitUntil([&] {
        peak = std::max(peak, test::ProcessResources::residentBytesOf(app.pid()));
        return board.count(QStringLiteral("hi")) >= hiAfter + 2;
    }, 30000)) << app.output().right(4000).toStdString();
    EXPECT_LT(peak - before, 100ll * 1024 * 1024) << "from " << before / (1024 * 1024) << " MiB to " << peak / (1024 * 1024);

    // Every one of the board's lines was worth a log line; what reached the log folder is a few of each
    // kind and a count of the rest.
    const QString logs = home.path() + "/state_home/Lumacaster2";
    ASSERT_TRUE(test::waitUntil([&] { return folderContents(logs).second.contains("more lines of this kind were folded"); },
                                30000));
    EXPECT_LT(folderContents(logs).first, 4 * 1024 * 1024);
    ASSERT_TRUE(app.terminate()) << app.output().right(4000).toStdString();
}

} // namespace
} // namespace lc
