// The shipped executable as the board's moderator: the board grants main control with four clients, the
// crown of the home page opens the moderator window, a row's switch tells the board exactly that
// client's new state, and the moderator removing this computer ends the session on discovery. Twice in a
// row with the same profile.

#include "FakeBoard.h"
#include "PairedApplication.h"
#include "ProcessResources.h"
#include "TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

// The crown, the last item of the home page's toolbar.
const QPoint kCrown{403, 38};
// Places in the moderator window.
const QPoint kMirrorDownTab{213, 321};
const QPoint kTouchSwitchOfTheFirstRow{299, 360};
const QPoint kVisibleSwitchOfTheFirstRow{337, 360};

QJsonObject client(const char* name, const char* ip, const QString& uid, int status, bool annotation, bool touch, bool visible)
{
    return {{"name", name}, {"ip", ip}, {"uid", uid}, {"status", status}, {"annotation", annotation}, {"touch", touch},
            {"visible", visible}, {"previewURL", "http://10.0.0.9/p.jpg"}, {"category", "screen"}};
}

class EndToEndModeratorX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        if (!desktop.start())
            GTEST_SKIP() << "no private desktop (Xvfb and openbox)";
        board.script().askPassword = false;
        ASSERT_TRUE(board.listen());
    }

    RealApplication::Launch launch() const
    {
        return RealApplication::Launch()
            .withSettings(PairedApplication::settings(board, {{"isMCTutorial", true}}))
            .onDisplay(desktop.display());
    }

    // The board's grant of main control: the layout, its settings and four clients, the last one this computer.
    QJsonObject approval(const QString& ownUid) const
    {
        QJsonObject display = client("Ann's laptop", "10.0.0.2", "u-a", 0, false, false, true);
        display.insert("display", 0);
        const QJsonArray list{display, client("Bo's phone", "10.0.0.3", "u-b", 2, false, false, false),
                              client("Cy's tablet", "10.0.0.4", "u-c", 5, true, false, true),
                              client("This computer", "127.0.0.1", ownUid, 6, false, false, true)};
        return {{"type", "hostController"}, {"cmd", "transfer"}, {"action", "approve"}, {"data", QJsonObject{{"list", list}}},
                {"mode", "split"}, {"supportMode", "floating"}, {"mirrorConfirm", false}, {"connectionWindow", false},
                {"isForeground", true}, {"splitMode", "smart"}, {"splitCount", 4}};
    }

    // The program's main window in the screen's corner, as the points above were measured.
    static QString mainWindow(PairedApplication& app)
    {
        const QString window = app.mainWindowInCorner();
        EXPECT_FALSE(window.isEmpty()) << app.output().toStdString();
        return window;
    }

    // Pairs by code for the `round`th session of this program and returns this computer's uid.
    QString pair(PairedApplication& app, const QString& window, int round)
    {
        EXPECT_TRUE(app.pair(window, round)) << app.output().toStdString();
        return board.messages("clientInfo").empty() ? QString() : board.messages("clientInfo").back().value("uid").toString();
    }

    // The board grants main control and the crown opens the moderator window, for the `round`th time.
    void openModeratorWindow(RealApplication& app, const QString& window, const QString& ownUid, int round)
    {
        board.sendJson(approval(ownUid));
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("main control granted with 4 clients") == round; }, 20000))
            << app.output().toStdString();
        app.screenshotOfScreen(QStringLiteral("moderator-home-%1.png").arg(round));
        ASSERT_TRUE(app.click(window, kCrown));
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("moderator window shown with 4 clients") == round; }, 20000))
            << app.output().toStdString();
    }

    int clientRefreshesSent() const
    {
        int count = 0;
        for (const QJsonObject& message : board.messages("hostController"))
            count += message.value("cmd").toString() == QLatin1String("clientRefresh");
        return count;
    }

    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress::LocalHost};
};

TEST_F(EndToEndModeratorX11, TheCrownOpensTheModeratorWindowARowSwitchReachesTheBoardAndBeingRemovedEndsOnDiscovery)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = mainWindow(app);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const QString ownUid = pair(app, window, round);
        ASSERT_FALSE(ownUid.isEmpty());
        ASSERT_NO_FATAL_FAILURE(openModeratorWindow(app, window, ownUid, round));
        app.screenshotOfScreen(QStringLiteral("moderator-window-%1.png").arg(round));

        // The mirror-down tab lists Cy's tablet; its touch switch goes on.
        ASSERT_TRUE(app.click(window, kMirrorDownTab));
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("the mirror-down tab lists 1 clients") == round; }, 20000))
            << app.output().toStdString();
        app.screenshotOfScreen(QStringLiteral("moderator-mirror-down-%1.png").arg(round));
        ASSERT_TRUE(app.click(window, kTouchSwitchOfTheFirstRow));
        ASSERT_TRUE(test::waitUntil([&] { return clientRefreshesSent() == round; }, 20000)) << board.lines().join('\n').toStdString();
        QJsonObject sent;
        for (const QJsonObject& message : board.messages("hostController"))
            if (message.value("cmd").toString() == QLatin1String("clientRefresh"))
                sent = message;
        EXPECT_EQ(sent, (QJsonObject{{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"},
                                     {"name", "Cy's tablet"}, {"ip", "10.0.0.4"}, {"status", 5}, {"annotation", true},
                                     {"touch", true}, {"visible", true}, {"uid", "u-c"}}))
            << QJsonDocument(sent).toJson().toStdString();

        // The moderator removes this computer: the goodbye, the alert, and after it discovery.
        const QString stop = QStringLiteral(R"({"cmd":"stop","type":"connection"})");
        const int goodbyes = board.count(stop);
        board.sendJson({{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnect"}});
        ASSERT_TRUE(test::waitUntil([&] { return board.count(stop) == goodbyes + 1; }, 20000)) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("the connection-failed alert is shown") == round; }, 20000))
            << app.output().toStdString();
        const QString alert = app.waitForSheet(window);
        ASSERT_FALSE(alert.isEmpty()) << app.output().toStdString();
        app.screenshotOfScreen(QStringLiteral("moderator-removed-%1.png").arg(round));
        // The alert's one button has the keyboard.
        ASSERT_TRUE(app.key(alert, QStringLiteral("Return")));
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("the session ends; back to discovery") == round; }, 20000))
            << app.output().toStdString();
        ASSERT_TRUE(board.waitForNoClient(20000));
        // The discovery page again, where the next round pairs.
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[DiscoveryViewController] App Version") == round + 1; }, 20000))
            << app.output().toStdString();
    }
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndModeratorX11, AClientAsksForMainControlSeesTheModeratorNamedAndBecomesModeratorOnApproval)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = mainWindow(app);
    const QString ownUid = pair(app, window, 1);

    ASSERT_TRUE(app.click(window, kCrown));
    // The page that asks, its button with the keyboard.
    ASSERT_TRUE(app.waitForOutput("main control can be asked for")) << app.output().toStdString();
    app.screenshotOfScreen(QStringLiteral("moderator-ask.png"));
    ASSERT_TRUE(app.key(window, QStringLiteral("Return")));
    ASSERT_TRUE(test::waitUntil([&] { return !board.messages("hostController").empty(); }, 20000)) << app.output().toStdString();
    const QJsonObject request = board.messages("hostController").back();
    EXPECT_EQ(request.value("action").toString(), "request");
    EXPECT_EQ(request.value("uid").toString(), ownUid);

    // The board says who decides; the name is shown as it stands.
    board.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "feedback"}, {"controllerName", "Ann %1 %@"}});
    ASSERT_TRUE(app.waitForOutput("the waiting sheet names Ann %1 %@")) << app.output().toStdString();
    ASSERT_FALSE(app.waitForSheet(window).isEmpty()) << app.output().toStdString();
    app.screenshotOfScreen(QStringLiteral("moderator-ask-waiting.png"));
    board.sendJson(approval(ownUid));
    ASSERT_TRUE(app.waitForOutput("moderator window shown with 4 clients")) << app.output().toStdString();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndModeratorX11, ABoardThatFallsSilentEndsTheModeratorSessionOnDiscoveryOnce)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = mainWindow(app);
    ASSERT_NO_FATAL_FAILURE(openModeratorWindow(app, window, pair(app, window, 1), 1));
    const auto discoveryPages = [&] { return app.output().count("[DiscoveryViewController] App Version"); };
    const auto sessionEnds = [&] { return app.output().count("the session ends; back to discovery"); };
    ASSERT_EQ(discoveryPages(), 1);

    // The board stops answering "hi": the heartbeat fails, the window ends the session by itself and
    // discovery, under its "connecting" sheet, knocks again.
    board.script().answerHi = false;
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains("[AppDelegate] heartbeatFailed"); }, 60000))
        << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return sessionEnds() == 1 && discoveryPages() == 2; }, 20000)) << app.output().toStdString();
    const int accepted = board.connectionsAccepted();
    ASSERT_TRUE(test::waitUntil([&] { return board.connectionsAccepted() > accepted; }, 60000)) << app.output().toStdString();
    app.screenshotOfScreen(QStringLiteral("moderator-heartbeat-lost.png"));
    EXPECT_EQ(sessionEnds(), 1) << app.output().toStdString();
    EXPECT_EQ(discoveryPages(), 2) << app.output().toStdString();

    // The board answers again: the knocking program is admitted and is an ordinary client until the
    // board grants main control once more.
    board.script().answerHi = true;
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("home page shown") == 2; }, 60000)) << app.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(
        openModeratorWindow(app, window, board.messages("clientInfo").back().value("uid").toString(), 2));
    EXPECT_EQ(sessionEnds(), 1);
    EXPECT_EQ(discoveryPages(), 2);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndModeratorX11, AFloodOfClientListsKeepsTheProgramSmallAndTheModeratorWindowAnswering)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    const QString window = mainWindow(app);
    ASSERT_NO_FATAL_FAILURE(openModeratorWindow(app, window, pair(app, window, 1), 1));
    const qint64 before = test::ProcessResources::residentBytesOf(app.pid());

    // Lists of 200 casting clients as fast as the connection takes them: the mirror-up tab shown makes a
    // row for each. Ann's laptop stays its first row.
    QJsonArray list{client("Ann's laptop", "10.0.0.2", "u-a", 0, false, false, true)};
    for (int index = 1; index < 200; ++index)
        list.append(client("Casting client", "10.0.1.1", QStringLiteral("u-%1").arg(index), index % 2 ? 0 : 2, false, false, true));
    const QByteArray unit = QJsonDocument(QJsonObject{{"type", "hostController"}, {"cmd", "clientRefresh"},
                                                      {"action", "refreshAll"}, {"list", list}})
                                .toJson(QJsonDocument::Compact)
        + '\n';
    // 200 MB of them: long enough to click amid the flood.
    board.floodAtFullSpeed(unit, 200ll * 1024 * 1024 / unit.size() * unit.size());
    qint64 peak = before;
    const auto sample = [&] { peak = std::max(peak, test::ProcessResources::residentBytesOf(app.pid())); };

    // Amid the flood the window still takes a click: the row's switch reaches the board before the
    // flood is over.
    ASSERT_TRUE(test::waitUntil([&] {
        sample();
        return board.floodWritten() >= 20ll * 1024 * 1024;
    }, 300000));
    ASSERT_TRUE(board.isFlooding()) << "the program took the whole flood before a tenth of it was written";
    ASSERT_TRUE(app.click(window, kVisibleSwitchOfTheFirstRow));
    ASSERT_TRUE(test::waitUntil([&] {
        sample();
        return clientRefreshesSent() == 1 || !board.isFlooding();
    }, 300000));
    ASSERT_EQ(clientRefreshesSent(), 1);
    EXPECT_EQ(board.messages("hostController").back().value("name"), QLatin1String("Ann's laptop"));
    EXPECT_EQ(board.messages("hostController").back().value("visible"), false);
    EXPECT_TRUE(board.isFlooding()) << "the click was handled only after the flood";
    app.screenshotOfScreen(QStringLiteral("moderator-flood.png"));
    ASSERT_TRUE(test::waitUntil([&] {
        sample();
        return !board.isFlooding();
    }, 600000));
    // Still admitted and answering: the keepalive goes on after the flood.
    const int hiAfter = board.count(QStringLiteral("hi"));
    ASSERT_TRUE(test::waitUntil([&] {
        sample();
        return board.count(QStringLiteral("hi")) >= hiAfter + 2;
    }, 30000)) << app.output().right(4000).toStdString();
    EXPECT_LT(peak - before, 64ll * 1024 * 1024) << "from " << before / (1024 * 1024) << " MiB to " << peak / (1024 * 1024);
    ASSERT_TRUE(app.terminate()) << app.output().right(4000).toStdString();
}

} // namespace
} // namespace lc
