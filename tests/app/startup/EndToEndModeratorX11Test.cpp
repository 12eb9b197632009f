// The shipped executable as the board's moderator: the board grants main control with four clients, the
// crown of the home page opens the moderator window, a row's switch tells the board exactly that
// client's new state, and the moderator removing this computer ends the session on discovery. Twice in a
// row with the same profile.

#include "FakeBoard.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include "app/core/PairCode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::RealApplication;

const QPoint kPairingField{150, 205};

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

    QByteArray settings() const
    {
        return QStringLiteral(R"({"boardControlPort": %1, "webRTCStunServerHost": "", "isFirstCheckEulaVersion": "v.20250902",
            "isFirstCheckTermsOfServiceVersion": "v.20250902", "isFirstCheckPrivacyPolicyVersion": "v.20250902",
            "isPrivacyPolicyAgreed": true, "isDiscoveryTutorial": true, "isHomeTutorialVersion": "v.20260506",
            "isMCTutorial": true})")
            .arg(board.port())
            .toUtf8();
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

    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress::LocalHost};
};

TEST_F(EndToEndModeratorX11, TheCrownOpensTheModeratorWindowARowSwitchReachesTheBoardAndBeingRemovedEndsOnDiscovery)
{
    QTemporaryDir home;
    RealApplication app(home.path(), RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    ASSERT_TRUE(test::waitUntil([&] { return !(window = app.window(QStringLiteral("Lumacaster 2"))).isEmpty(); }, 20000));
    app.tool("xdotool", {"windowmove", "--sync", window, "0", "0"});

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const auto sessions = [&] { return app.output().count("home page shown"); };
        ASSERT_TRUE(app.click(window, kPairingField));
        ASSERT_TRUE(app.type(window, pairCodeFromIP(QStringLiteral("127.0.0.1"))));
        ASSERT_TRUE(app.key(window, QStringLiteral("Return")));
        ASSERT_TRUE(test::waitUntil([&] { return sessions() == round; }, 30000)) << app.output().toStdString();
        ASSERT_FALSE(board.messages("clientInfo").empty());
        const QString ownUid = board.messages("clientInfo").back().value("uid").toString();
        ASSERT_FALSE(ownUid.isEmpty());

        board.sendJson(approval(ownUid));
        test::pump(1000);
        app.screenshotOfScreen(QStringLiteral("moderator-home-%1.png").arg(round));
        // The crown, the last item of the home page's toolbar.
        ASSERT_TRUE(app.click(window, QPoint(403, 38)));
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("moderator window shown with 4 clients") == round; }, 20000))
            << app.output().toStdString();
        test::pump(1000);
        app.screenshotOfScreen(QStringLiteral("moderator-window-%1.png").arg(round));

        // The mirror-down tab lists Cy's tablet; its touch switch goes on.
        ASSERT_TRUE(app.click(window, QPoint(213, 321)));
        test::pump(1000);
        app.screenshotOfScreen(QStringLiteral("moderator-mirror-down-%1.png").arg(round));
        const auto refreshes = [&] {
            int count = 0;
            for (const QJsonObject& message : board.messages("hostController"))
                count += message.value("cmd").toString() == QLatin1String("clientRefresh");
            return count;
        };
        ASSERT_TRUE(app.click(window, QPoint(299, 360)));
        ASSERT_TRUE(test::waitUntil([&] { return refreshes() == round; }, 20000)) << board.lines().join('\n').toStdString();
        QJsonObject sent;
        for (const QJsonObject& message : board.messages("hostController"))
            if (message.value("cmd").toString() == QLatin1String("clientRefresh"))
                sent = message;
        EXPECT_EQ(sent, (QJsonObject{{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"},
                                     {"name", "Cy's tablet"}, {"ip", "10.0.0.4"}, {"status", 5}, {"annotation", true},
                                     {"touch", true}, {"visible", true}, {"uid", "u-c"}}))
            << QJsonDocument(sent).toJson().toStdString();

        // The moderator removes this computer: the alert, and after it discovery.
        board.sendJson({{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnect"}});
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[AppDelegate] app socketDisconnected") == round; }, 20000))
            << app.output().toStdString();
        test::pump(1500);
        app.screenshotOfScreen(QStringLiteral("moderator-removed-%1.png").arg(round));
        // The alert's one button, over the window's top (the window lies in the screen's corner).
        app.tool("xdotool", {"mousemove", "326", "230", "click", "1"});
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("the session ends; back to discovery") == round; }, 20000))
            << app.output().toStdString();
        ASSERT_TRUE(board.waitForNoClient(20000));
        test::pump(1500);
    }
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(EndToEndModeratorX11, AClientAsksForMainControlSeesTheModeratorNamedAndBecomesModeratorOnApproval)
{
    QTemporaryDir home;
    RealApplication app(home.path(), RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    ASSERT_TRUE(test::waitUntil([&] { return !(window = app.window(QStringLiteral("Lumacaster 2"))).isEmpty(); }, 20000));
    app.tool("xdotool", {"windowmove", "--sync", window, "0", "0"});
    ASSERT_TRUE(app.click(window, kPairingField));
    ASSERT_TRUE(app.type(window, pairCodeFromIP(QStringLiteral("127.0.0.1"))));
    ASSERT_TRUE(app.key(window, QStringLiteral("Return")));
    ASSERT_TRUE(app.waitForOutput("home page shown")) << app.output().toStdString();
    const QString ownUid = board.messages("clientInfo").back().value("uid").toString();

    ASSERT_TRUE(app.click(window, QPoint(403, 38)));
    ASSERT_TRUE(app.waitForOutput("main control can be asked for")) << app.output().toStdString();
    test::pump(1000);
    app.screenshotOfScreen(QStringLiteral("moderator-ask.png"));
    ASSERT_TRUE(app.key(window, QStringLiteral("Return")));
    ASSERT_TRUE(test::waitUntil([&] { return !board.messages("hostController").empty(); }, 20000)) << app.output().toStdString();
    const QJsonObject request = board.messages("hostController").back();
    EXPECT_EQ(request.value("action").toString(), "request");
    EXPECT_EQ(request.value("uid").toString(), ownUid);

    // The board says who decides; the name is shown as it stands.
    board.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "feedback"}, {"controllerName", "Ann %1 %@"}});
    ASSERT_TRUE(app.waitForOutput("the waiting sheet names Ann %1 %@")) << app.output().toStdString();
    test::pump(1000);
    app.screenshotOfScreen(QStringLiteral("moderator-ask-waiting.png"));
    board.sendJson(approval(ownUid));
    ASSERT_TRUE(app.waitForOutput("moderator window shown with 4 clients")) << app.output().toStdString();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

} // namespace
} // namespace lc
