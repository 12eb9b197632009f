// The board's camera and microphone WebSockets as the program reads them: a real WebSocket client on
// loopback whose server side writes the input after the opening handshake, as a board would, and the
// board-media socket follower handing every binary message to the decoder behind that socket (H.264 for
// the camera, AAC in ADTS for the microphone). Whatever the board writes (frames of any length,
// fragments, control frames, masks, text), no message larger than the client's limit is ever handed on,
// the decoder takes every message, and the connection ends once the board has closed its side.
// Input: one byte, even for the camera and odd for the microphone, then the bytes the board writes after
// its handshake answer.

#include "FuzzSupport.h"

#include "app/byom/BoardMediaSocket.h"
#include "app/capture/AACCMSampleDecoder.h"
#include "app/capture/VideoFrameDecoder.h"
#include "platform/network/WebSocketClient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

extern "C" {
#include <libavutil/log.h>
}

using namespace lc;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    fuzz::ensureApplication();
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader input(data, size);
    const bool microphone = input.byte() % 2 == 1;
    const QByteArray written = input.rest();
    QTcpServer& server = fuzz::loopbackServer();
    auto camera = std::make_shared<VideoFrameDecoder>();
    AACCMSampleDecoder sound;
    QObject owner;
    auto* client = new WebSocketClient(&owner);
    qint64 largest = 0;
    followBoardMediaSocket(&owner, client, microphone ? "BYOMAudio" : "BYOMCamera", [client] { return client; },
                           [&](const QByteArray& message) {
                               largest = std::max(largest, message.size());
                               if (microphone)
                                   sound.decodeADTSFrame(message);
                               else
                                   camera->feed(message);
                           });
    bool ended = false;
    QObject::connect(client, &QWebSocket::disconnected, &owner, [&] { ended = true; });
    client->openWithTimeout(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));

    fuzz::turnUntil([&] { return server.hasPendingConnections(); });
    QTcpSocket* board = server.nextPendingConnection();
    LC_FUZZ_EXPECT(board, QStringLiteral("no connection"));
    QByteArray request;
    fuzz::turnUntil([&] {
        request += board->readAll();
        return request.contains("\r\n\r\n");
    });
    const qsizetype keyAt = request.indexOf("Sec-WebSocket-Key: ") + 19;
    const QByteArray key = request.mid(keyAt, request.indexOf("\r\n", keyAt) - keyAt);
    board->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
                 + QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64()
                 + "\r\n\r\n" + written);
    fuzz::turnUntil([&] { return board->bytesToWrite() == 0; });
    board->disconnectFromHost();
    fuzz::turnUntil([&] { return ended; });
    LC_FUZZ_EXPECT(ended, QString::fromLatin1(written.left(64).toHex()));
    LC_FUZZ_EXPECT(largest <= WebSocketClient::kMaxMessageBytes, QString::number(largest));
    delete board;
    owner.disconnect();
    delete client;
    fuzz::drainMainQueue();
    return 0;
}
