// What the board sends cannot hurt the session: every case ends with the session still able to read.

#include "ChannelFixture.h"

#include "app/channel/LineFramer.h"

using namespace lc;
using namespace lc::test;

namespace {

enum class Then { probe, boardCloses, sessionReconnects, boardClosesThenReconnect };

struct BadInput {
    const char* name;
    // Each chunk is written and flushed on its own, so that it normally arrives in a read of its own.
    std::vector<QByteArray> chunks;
    QStringList dispatched;
    bool ack;
    Then then;
};

const QString kProbe = QStringLiteral("{\"type\":\"probe\"}");

std::vector<QByteArray> flood(qsizetype total, qsizetype chunk)
{
    std::vector<QByteArray> chunks;
    for (qsizetype sent = 0; sent < total; sent += chunk)
        chunks.emplace_back(chunk, 'x');
    return chunks;
}

} // namespace

class SocketManagerInputTest : public ChannelFixture {};

TEST_F(SocketManagerInputTest, BadInputCannotHurtTheSession)
{
    auto longLine = flood(LineFramer::kMaxLineBytes + 64 * 1024, 64 * 1024);
    longLine.push_back("\n");
    const std::vector<BadInput> cases = {
        {"line growing past the cap", longLine, {}, false, Then::probe},
        {"invalid UTF-8", {"\xff\xfe{\"type\":\"x\"}\n"}, {}, false, Then::probe},
        {"truncated UTF-8 sequence", {"{\"type\":\"\xc3\"}\n"}, {}, false, Then::probe},
        {"empty line", {"\n"}, {QString()}, false, Then::probe},
        {"ack with carriage return", {"ack\r\n"}, {QStringLiteral("ack\r")}, false, Then::probe},
        {"ack in other letter case", {"ACK\n", " ack\n"}, {QStringLiteral("ACK"), QStringLiteral(" ack")}, false,
         Then::probe},
        {"character split across reads", {"{\"name\":\"caf\xc3", "\xa9\"}\n"},
         {QStringLiteral("{\"name\":\"caf\u00e9\"}")}, false, Then::probe},
        {"JSON line and ack in one segment", {"{\"type\":\"a\"}\nack\n"}, {QStringLiteral("{\"type\":\"a\"}")}, true,
         Then::probe},
        {"end of stream from the board", {"{\"type\":\"a\"}\n"}, {QStringLiteral("{\"type\":\"a\"}")}, false,
         Then::boardCloses},
        {"line cut by a disconnect", {"{\"type\":\"hal"}, {}, false, Then::sessionReconnects},
        {"line cut by the board closing", {"{\"type\":\"hal"}, {}, false, Then::boardClosesThenReconnect},
    };

    for (const auto& input : cases) {
        SCOPED_TRACE(input.name);
        LogCapture logs;
        connectSession();
        dispatched.clear();
        // Each chunk is read by the session before the next one goes out.
        for (const auto& chunk : input.chunks) {
            const quint64 before = session->receivedBytes();
            board.sendRaw(chunk);
            ASSERT_TRUE(waitUntil([&] { return session->receivedBytes() >= before + static_cast<quint64>(chunk.size()); }));
        }
        const auto sawTheEndOfStream = [&] { return logs.contains("[SocketManager] the board closed the connection"); };
        QStringList expected = input.dispatched;
        switch (input.then) {
        case Then::probe:
            board.sendLine(kProbe);
            break;
        case Then::boardCloses: {
            board.closeClient();
            ASSERT_TRUE(waitUntil([&] { return dispatched.size() == expected.size(); }));
            ASSERT_TRUE(waitUntil(sawTheEndOfStream));
            // The read loop ends at the end of the stream instead of spinning on it.
            const quint64 callbacks = session->receiveCallbacks();
            pump(100);
            EXPECT_EQ(session->receiveCallbacks(), callbacks);
            EXPECT_LE(callbacks, 3u);
            break;
        }
        case Then::sessionReconnects:
            session->disconnect();
            connectSession();
            board.sendLine(kProbe);
            break;
        case Then::boardClosesThenReconnect:
            board.closeClient();
            ASSERT_TRUE(waitUntil(sawTheEndOfStream));
            session->disconnect();
            connectSession();
            board.sendLine(kProbe);
            break;
        }
        if (input.then != Then::boardCloses)
            expected.append(kProbe);
        ASSERT_TRUE(waitUntil([&] { return dispatched.size() >= expected.size(); }));
        pump(20);
        EXPECT_EQ(dispatched, expected);
        EXPECT_EQ(session->hasReceivedAck(), input.ack);
        EXPECT_TRUE(notificationNames().isEmpty());
        session->disconnect();
        ASSERT_TRUE(board.waitForNoClient());
    }
}
