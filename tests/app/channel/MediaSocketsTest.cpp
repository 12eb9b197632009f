#include "ChannelFixture.h"
#include "FakeMediaServer.h"

#include <QJsonDocument>
#include <QWebSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace lc;
using namespace lc::test;

namespace {

const QString kConnected = QString::fromLatin1(SocketManager::kSocketConnected);

QByteArray payload(int size, char fill)
{
    return QByteArray(size, fill);
}

} // namespace

class MediaSocketsTest : public ChannelFixture {
protected:
    void SetUp() override
    {
        ChannelFixture::SetUp();
        HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
        for (auto* peer : {&screen, &camera, &microphone})
            ASSERT_TRUE(peer->listen());
        ASSERT_TRUE(video.listen());
        ASSERT_TRUE(audio.listen());
        session->mediaPorts = {
            .mirrorWebSocket = screen.port(),
            .cameraWebSocket = camera.port(),
            .audioWebSocket = microphone.port(),
            .video = video.port(),
            .audio = audio.port(),
        };
    }

    FakeWebSocketPeer screen;
    FakeWebSocketPeer camera;
    FakeWebSocketPeer microphone;
    FakeStreamListener video;
    FakeStreamListener audio;
};

TEST_F(MediaSocketsTest, EachWebSocketReachesItsBoardPortAndCarriesTextAndBinaryFrames)
{
    struct Row {
        const char* role;
        void (SocketManager::*create)();
        std::shared_ptr<WebSocketClient> SocketManager::*field;
        FakeWebSocketPeer* peer;
    };
    const std::vector<Row> rows{
        {"screen", &SocketManager::createMirrorWebSocket, &SocketManager::mirrorWebSocket, &screen},
        {"camera", &SocketManager::createCameraWebSocket, &SocketManager::mirrorCameraWebSocket, &camera},
        {"microphone", &SocketManager::createAudioMirrorWebSocket, &SocketManager::mirrorAudioWebSocket, &microphone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.role);
        ((*session).*row.create)();
        const std::shared_ptr<WebSocketClient> client = (*session).*row.field;
        ASSERT_TRUE(client);
        EXPECT_EQ(client->requestUrl().scheme(), QStringLiteral("ws"));
        QStringList texts;
        std::vector<QByteArray> binaries;
        QObject::connect(client.get(), &QWebSocket::textMessageReceived, client.get(),
                         [&](const QString& text) { texts.append(text); });
        QObject::connect(client.get(), &QWebSocket::binaryMessageReceived, client.get(),
                         [&](const QByteArray& bytes) { binaries.push_back(bytes); });
        ASSERT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState && row.peer->hasClient(); }));

        row.peer->sendText(QStringLiteral(R"({"type":"config"})"));
        row.peer->sendBinary(QByteArray("\x00\x00\x00\x01\x67", 5));
        ASSERT_TRUE(waitUntil([&] { return texts.size() == 1 && binaries.size() == 1; }));
        EXPECT_EQ(texts.at(0), QStringLiteral(R"({"type":"config"})"));
        EXPECT_EQ(binaries.at(0), QByteArray("\x00\x00\x00\x01\x67", 5));

        client->sendBinaryMessage(QByteArray("\x01\x02", 2));
        ASSERT_TRUE(waitUntil([&] { return row.peer->binaries().size() == 1; }));
        EXPECT_EQ(row.peer->binaries().at(0), QByteArray("\x01\x02", 2));
    }

    session->sendWebSocketData(QJsonObject{{"type", "touchMode"}, {"mode", "touch"}});
    ASSERT_TRUE(waitUntil([&] { return screen.texts().size() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(screen.texts().at(0).toUtf8()).object(),
              (QJsonObject{{"type", "touchMode"}, {"mode", "touch"}}));
    EXPECT_TRUE(camera.texts().isEmpty());

    // Ending the session closes all three normally and forgets them; the TCP sockets are not its to close.
    session->connectToVidoeSocket(QStringLiteral("127.0.0.1"));
    session->disconnect();
    EXPECT_FALSE(session->mirrorWebSocket);
    EXPECT_FALSE(session->mirrorCameraWebSocket);
    EXPECT_FALSE(session->mirrorAudioWebSocket);
    EXPECT_TRUE(session->ifpVideoSocket());
    for (const Row& row : rows)
        EXPECT_TRUE(waitUntil([&] { return row.peer->closeCode() == QWebSocketProtocol::CloseCodeNormal; })) << row.role;
}

// How a board's WebSocket ended: the code of its close frame, or 1006 when the board went without one (a
// board that was killed); a close of this side's carries its own code.
TEST_F(MediaSocketsTest, AWebSocketCutWithoutACloseFrameEndsAbnormally)
{
    struct Row {
        const char* name;
        std::function<void(FakeWebSocketPeer&, WebSocketClient&)> end;
        QWebSocketProtocol::CloseCode code;
    };
    const Row rows[] = {
        {"the board closes", [](FakeWebSocketPeer& peer, WebSocketClient&) { peer.closeClient(); },
         QWebSocketProtocol::CloseCodeNormal},
        {"the board is killed", [](FakeWebSocketPeer& peer, WebSocketClient&) { peer.abortClient(); },
         QWebSocketProtocol::CloseCodeAbnormalDisconnection},
        {"this side closes", [](FakeWebSocketPeer&, WebSocketClient& client) { client.close(QWebSocketProtocol::CloseCodeGoingAway); },
         QWebSocketProtocol::CloseCodeGoingAway},
    };
    for (int round = 0; round < 2; ++round)
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            session->createMirrorWebSocket();
            const std::shared_ptr<WebSocketClient> client = session->mirrorWebSocket;
            ASSERT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState && screen.hasClient(); }));
            bool disconnected = false;
            QObject::connect(client.get(), &QWebSocket::disconnected, client.get(), [&disconnected] { disconnected = true; });
            row.end(screen, *client);
            ASSERT_TRUE(waitUntil([&] { return disconnected; }));
            EXPECT_EQ(client->closingCode(), row.code);
        }
}

TEST_F(MediaSocketsTest, ANewWebSocketReplacesTheOldOneAndABadAddressMakesNone)
{
    session->createMirrorWebSocket();
    const std::weak_ptr<WebSocketClient> first = session->mirrorWebSocket;
    session->createMirrorWebSocket();
    EXPECT_NE(session->mirrorWebSocket, first.lock());
    EXPECT_TRUE(first.expired());
    ASSERT_TRUE(waitUntil([&] { return session->mirrorWebSocket->state() == QAbstractSocket::ConnectedState; }));

    for (const char* address : {"", "board.local", "10.0.0.256"}) {
        HomeManger::shared().hostIP = QString::fromLatin1(address);
        session->createCameraWebSocket();
        EXPECT_FALSE(session->mirrorCameraWebSocket) << address;
    }
}

TEST_F(MediaSocketsTest, VideoPacketsAreLengthPrefixedLittleEndian)
{
    EXPECT_EQ(SocketManager::videoPacket({}), QByteArray("\x00\x00\x00\x00", 4));
    const QByteArray packet = SocketManager::videoPacket(payload(1000, '\x11'));
    ASSERT_EQ(packet.size(), 1004);
    EXPECT_EQ(packet.left(4), QByteArray("\xE8\x03\x00\x00", 4));
    EXPECT_EQ(SocketManager::videoPacket(payload(0x01020304 & 0xFFFFF, 'a')).left(4), QByteArray("\x04\x03\x02\x00", 4));
}

TEST_F(MediaSocketsTest, VideoAndAudioStreamToTheirOwnListeners)
{
    // Before any connect there is nowhere to write, and nothing fails.
    session->sendVideoData(payload(10, 'x'));
    session->sendAudioData(payload(10, 'x'));

    session->connectToVidoeSocket(QStringLiteral("127.0.0.1"));
    session->connectToAudioSocket(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitForNotification(kConnected));
    ASSERT_TRUE(waitUntil([&] { return video.connections() == 1 && audio.connections() == 1; }));

    std::thread encoder([&] {
        session->sendVideoData(payload(1000, '\x65'));
        session->sendVideoData({});
        session->sendAudioData(QByteArray("\x10\x20\x30", 3));
    });
    encoder.join();
    ASSERT_TRUE(waitUntil([&] { return video.received(0).size() == 1008 && audio.received(0).size() == 3; }));
    const QByteArray stream = video.received(0);
    EXPECT_EQ(stream.left(4), QByteArray("\xE8\x03\x00\x00", 4));
    EXPECT_EQ(stream.mid(4, 1000), payload(1000, '\x65'));
    EXPECT_EQ(stream.right(4), QByteArray("\x00\x00\x00\x00", 4));
    EXPECT_EQ(audio.received(0), QByteArray("\x10\x20\x30", 3));
    EXPECT_EQ(notificationNames().count(kConnected), 1);

    // A second connect closes the first socket before the new one carries the stream.
    session->connectToVidoeSocket(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return video.closed(0) && video.connections() == 2; }));
    std::thread([&] { session->sendVideoData(payload(3, 'n')); }).join();
    ASSERT_TRUE(waitUntil([&] { return video.received(1).size() == 7; }));
    EXPECT_EQ(video.received(0).size(), 1008);
}

TEST_F(MediaSocketsTest, AFailedConnectIsLoggedAndLeavesTheSocketInPlace)
{
    // A port bound but not listening refuses connections, and no other test can take it meanwhile.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    session->mediaPorts.video = ntohs(address.sin_port);
    LogCapture capture;
    session->connectToVidoeSocket(QStringLiteral("127.0.0.1"));
    session->connectToAudioSocket(QStringLiteral("no-such-host"));
    ASSERT_TRUE(session->ifpVideoSocket());
    EXPECT_EQ(session->ifpVideoSocket()->waitForOutcome(), MediaStreamSocket::State::failed);
    EXPECT_EQ(session->ifpAudioSocket()->waitForOutcome(), MediaStreamSocket::State::failed);
    std::thread([&] { session->sendVideoData(payload(5, 'z')); }).join();
    EXPECT_TRUE(waitUntil([&] {
        return capture.contains("[SocketManager] ifpVideoSocket connected error")
               && capture.contains("[SocketManager] ifpAudioSocket connected error");
    }));
    pump(20);
    EXPECT_FALSE(notificationNames().contains(kConnected));
    ::close(holder);
}

// Run under ThreadSanitizer as well: a connect replaces the socket while the encoder's thread writes.
TEST_F(MediaSocketsTest, AReconnectDuringWritesIsSafeAndTheNewStreamStaysWhole)
{
    session->connectToVidoeSocket(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return video.connections() == 1; }));
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<int> written{0};
    std::thread encoder([&] {
        int n = 0;
        while (!stop.load()) {
            session->sendVideoData(payload(64 * 1024 + n % 7, static_cast<char>('a' + n % 26)));
            ++n;
            ++written;
        }
        finished = true;
    });
    // Blocking writes need the listener (on this thread) to keep reading, so the encoder is always
    // stopped while events are processed, also when an assertion ends the test early.
    const auto stopEncoder = [&] {
        stop = true;
        waitUntil([&] { return finished.load(); }, 30000);
        if (encoder.joinable())
            encoder.join();
    };
    const auto stopOnEarlyReturn = qScopeGuard(stopEncoder);
    constexpr int kReconnects = 6;
    for (int i = 1; i <= kReconnects; ++i) {
        const int before = written.load();
        ASSERT_TRUE(waitUntil([&] { return written.load() > before + 3; }));
        session->connectToVidoeSocket(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(waitUntil([&] { return video.connections() == i + 1; }));
    }
    const int before = written.load();
    ASSERT_TRUE(waitUntil([&] { return written.load() > before + 3; }));
    stopEncoder();
    // Every replaced connection was closed; the current one holds only whole packets.
    const auto replacedClosed = [&] {
        for (int i = 0; i < kReconnects; ++i)
            if (!video.closed(i))
                return false;
        return true;
    };
    EXPECT_TRUE(waitUntil(replacedClosed));
    for (int i = 0; i < kReconnects; ++i)
        EXPECT_TRUE(video.closed(i)) << i;
    std::vector<QByteArray> packets;
    ASSERT_TRUE(waitUntil([&] { return FakeStreamListener::splitVideoPackets(video.received(kReconnects), packets); }));
    EXPECT_FALSE(packets.empty());
}
