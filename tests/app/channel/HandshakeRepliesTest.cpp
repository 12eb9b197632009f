#include "ChannelFixture.h"

#include "app/channel/IncomingVocabulary.h"

#include <QJsonDocument>

namespace lc::test {
namespace {

constexpr const char* kPassword = "4821";

// The session against the fake board with the real dispatcher; this test stands in for the password
// sheet and the discovery page.
class HandshakeReplies : public ChannelFixture {
protected:
    void SetUp() override
    {
        ChannelFixture::SetUp();
        session->setLineHandler([this](const QString& line) { session->handle(line); });
        IncomingServices services = session->defaultIncomingServices();
        services.isAutoReconnect = [this] { return autoReconnect; };
        services.showPasswordSheet = [this] {
            ++passwordSheets;
            session->send(QJsonObject{{"type", "connectPassword"}, {"cmd", "request"}, {"password", typedPassword}});
        };
        services.sendClientInfo = [this] {
            session->advance(ConnectionEvent::clientInfoSent);
            session->send(QJsonObject{{"type", "clientInfo"}, {"matchCode", 9}, {"uid", "test"}});
        };
        services.showAskCastPermission = [this] { ++requestSheets; };
        services.showAskPermission = [this] { ++requestSheets; };
        services.showClearAnnotationAlert = [this] { ++requestSheets; };
        session->setIncomingServices(services);
        passwordAccepted.add(QString::fromLatin1(incoming::kPasswordSuccessed), [services](const Notification&) {
            services.sendClientInfo();
        });
    }

    // The first "hi" goes out four seconds after connecting; the board's first message follows its "ack".
    void connectAndGreet()
    {
        connectSession();
        advanceSeconds(SocketManager::sendHiInterval);
        ASSERT_TRUE(board.waitForLine(QStringLiteral("hi")));
    }

    QStringList handshakeNotifications()
    {
        QStringList names = notificationNames();
        names.removeAll(QStringLiteral("updateDoNotDisturb"));
        names.removeAll(QStringLiteral("enableCategoryButton"));
        return names;
    }

    bool autoReconnect = false;
    int passwordSheets = 0;
    int requestSheets = 0;
    QString typedPassword = QString::fromLatin1(kPassword);
    Observations passwordAccepted;
};

TEST_F(HandshakeReplies, WithoutPasswordTheBoardAdmitsAfterClientInfo)
{
    connectAndGreet();
    ASSERT_TRUE(waitForNotification(QStringLiteral("SocketConnected")));
    EXPECT_EQ(passwordSheets, 0);
    EXPECT_TRUE(session->hasReceivedIFPMessage());
    EXPECT_TRUE(session->hasSentClientInfo());
    EXPECT_TRUE(session->hasReceivedHostInfo());
    EXPECT_FALSE(session->isHandshakeTimerActive());
    EXPECT_EQ(HomeManger::shared().hostName, QStringLiteral("Board Sim"));
    EXPECT_EQ(HomeManger::shared().clientIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(handshakeNotifications(), (QStringList{"hostUpdateControllerName", "SocketConnected"}));
    EXPECT_EQ(board.messages(QStringLiteral("clientInfo")).size(), 1u);
}

TEST_F(HandshakeReplies, APasswordRequestGoesThroughTheSheetAndNeverReachesTheLog)
{
    board.script().askPassword = true;
    board.script().password = QString::fromLatin1(kPassword);
    LogCapture log;
    connectAndGreet();
    ASSERT_TRUE(waitForNotification(QStringLiteral("SocketConnected")));
    EXPECT_EQ(passwordSheets, 1);
    EXPECT_EQ(handshakeNotifications(), (QStringList{"dismissAllAlertview", "passwordSuccessed",
                                                     "hostUpdateControllerName", "SocketConnected"}));
    const auto requests = board.messages(QStringLiteral("connectPassword"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("password").toString(), QString::fromLatin1(kPassword));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_TRUE(log.contains("socket received"));
}

TEST_F(HandshakeReplies, AWrongPasswordIsReportedAndTheBoardWaits)
{
    board.script().askPassword = true;
    typedPassword = QStringLiteral("3907");
    connectAndGreet();
    ASSERT_TRUE(waitForNotification(QStringLiteral("passwordFailed")));
    // The user is typing: no handshake time-out runs meanwhile.
    advanceSeconds(SocketManager::handshakeTimeout + 1);
    EXPECT_FALSE(notificationNames().contains(QStringLiteral("SocketConnectFailed")));
    EXPECT_FALSE(notificationNames().contains(QStringLiteral("SocketConnected")));
    EXPECT_TRUE(session->client());
}

TEST_F(HandshakeReplies, WhileReconnectingThePasswordIsNotAskedAgain)
{
    board.script().askPassword = true;
    autoReconnect = true;
    connectAndGreet();
    ASSERT_TRUE(waitForNotification(QStringLiteral("SocketConnected")));
    EXPECT_EQ(passwordSheets, 0);
}

TEST_F(HandshakeReplies, ARefusalDisconnects)
{
    board.script().sendAuthentication = false;
    connectAndGreet();
    board.sendJson(QJsonObject{{"type", "connection"}, {"cmd", "forbid"}, {"action", 1}});
    ASSERT_TRUE(waitForNotification(QStringLiteral("SocketConnectForbid")));
    EXPECT_FALSE(session->client());
    EXPECT_TRUE(board.waitForNoClient());
    EXPECT_TRUE(session->hasReceivedIFPMessage() == false) << "a disconnect clears the handshake";
}

TEST_F(HandshakeReplies, BeforeHostInfoOnlyTheHandshakeIsActedOn)
{
    board.script().answerClientInfo = false;
    LogCapture log;
    connectAndGreet();
    ASSERT_TRUE(waitUntil([&] { return board.messages(QStringLiteral("clientInfo")).size() == 1; }));
    const QList<QJsonObject> early = {
        {{"type", "castRequest"}, {"cmd", "request"}, {"name", "Room 7"}, {"ip", "10.0.0.7"}, {"url", ""}, {"category", "screen"}},
        {{"type", "hostController"}, {"cmd", "transfer"}, {"action", "request"}, {"name", "Room 7"}, {"ip", "10.0.0.7"}},
        {{"type", "annotation"}, {"exist", true}},
        {{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", true}},
        {{"type", "offer"}, {"sdp", "v=0"}},
        {{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnect"}},
    };
    for (const QJsonObject& message : early)
        board.sendJson(message);
    board.sendJson({{"type", "endOfEarly"}});
    ASSERT_TRUE(waitUntil([&] { return log.contains("\"endOfEarly\" ignored"); }));
    pump(20);
    EXPECT_EQ(requestSheets, 0);
    EXPECT_FALSE(notificationNames().contains(QStringLiteral("ReceiveSocketMessage")));
    EXPECT_FALSE(notificationNames().contains(QStringLiteral("updateDoNotDisturb")));
    EXPECT_FALSE(notificationNames().contains(QStringLiteral("hostControllerClientDisconnect")));
    EXPECT_TRUE(board.messages(QStringLiteral("connection")).empty()) << "no goodbye to a removal that did not count";
    for (const char* type : {"castRequest", "hostController", "annotation", "offer"})
        EXPECT_TRUE(log.contains(std::string("\"") + type + "\" ignored: the board has not admitted this computer yet")) << type;

    // Admitted, the same requests count.
    board.sendJson({{"type", "hostInfo"}, {"clientIP", "127.0.0.1"}, {"ifpName", "Board Sim"}});
    ASSERT_TRUE(waitForNotification(QStringLiteral("SocketConnected")));
    board.sendJson(early[0]);
    board.sendJson(early[4]);
    ASSERT_TRUE(waitForNotification(QStringLiteral("ReceiveSocketMessage")));
    ASSERT_TRUE(waitUntil([&] { return requestSheets == 1; }));
}

} // namespace
} // namespace lc::test
