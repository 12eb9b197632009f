// Outgoing messages can carry the pairing code: the channel's log names them but never shows them.

#include "ChannelFixture.h"

using namespace lc;
using namespace lc::test;

class ChannelLogTest : public ChannelFixture {};

TEST_F(ChannelLogTest, NoLogLineCarriesAPasswordOrAWholeMessage)
{
    const QString secret = QStringLiteral("s3cret-PW-4711");
    const QJsonObject message{{"type", "connectPassword"}, {"password", secret}};
    LogCapture logs;
    connectSession();
    session->send(message);
    ASSERT_TRUE(board.waitForLineCount(1));
    ASSERT_TRUE(waitUntil([&] { return logs.contains("[SocketManager] send data: type=connectPassword"); }));

    // The failure path: the board resets the connection and the writes fail.
    board.abortClient();
    ASSERT_TRUE(waitUntil([&] {
        session->send(message);
        pump(10);
        return logs.contains("[SocketManager] send data error: unknownError type=connectPassword");
    }));

    // A line the board sends that cannot be read is dropped without showing it.
    session->disconnect();
    connectSession();
    board.sendRaw("\xff{\"password\":\"" + secret.toUtf8() + "\"}\n");
    ASSERT_TRUE(waitUntil([&] { return logs.contains("[SocketManager] dropped a line"); }));

    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find(secret.toStdString()), std::string::npos) << line;
        EXPECT_EQ(line.find("\"password\""), std::string::npos) << line;
    }
}
