// The board's camera and microphone WebSockets as a board that means harm writes them, through the
// program's own sockets and decoders: one frame that says it is 100 MB long, frames that are no H.264 or
// no AAC, and a flood of tiny frames. The frame is never read into memory, the flood costs no more than
// it brings, the main thread goes on, and a good picture or sound afterwards is decoded. The board side is a WebSocket written by hand on a
// thread of its own, so that what it sends costs this process nothing.

#include "app/byom/BYOMAudioManager.h"
#include "app/byom/BYOMCameraManager.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/MainQueue.h"
#include "platform/network/WebSocketClient.h"

#include "MediaTestUtil.h"
#include "ProcessResources.h"
#include "TestUtil.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {
namespace {

// One WebSocket connection on loopback, accepted and shaken hands with, then written by `script`.
class HandWrittenBoardSocket {
public:
    using Script = std::function<void(HandWrittenBoardSocket&)>;

    explicit HandWrittenBoardSocket(Script script) : script_(std::move(script))
    {
        listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listening_, 4);
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HandWrittenBoardSocket()
    {
        stop_ = true;
        ::shutdown(listening_, SHUT_RDWR);
        thread_.join();
        ::close(listening_);
    }

    quint16 port() const { return port_; }
    bool stopped() const { return stop_; }
    bool isOver() const { return over_; }
    // Bytes written, and whether the client's stream has ended (read to its end or cut), everything it sent
    // before read.
    qint64 written() const { return written_; }
    bool clientGone() const { return gone_; }
    // The client's stream ended with a reset rather than with the end of its data.
    bool endedWithReset() const { return reset_; }
    // The close code of the client's close frame, 0 before one.
    int closeCode() const { return closeCode_; }

    // A frame header (FIN set, unmasked as a server's frames are) for `length` bytes of `opcode`.
    static QByteArray header(qint64 length, int opcode = 2)
    {
        QByteArray bytes(1, static_cast<char>(0x80 | opcode));
        if (length < 126) {
            bytes.append(static_cast<char>(length));
        } else if (length < 65536) {
            bytes.append(static_cast<char>(126)).append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xff));
        } else {
            bytes.append(static_cast<char>(127));
            for (int shift = 56; shift >= 0; shift -= 8)
                bytes.append(static_cast<char>((length >> shift) & 0xff));
        }
        return bytes;
    }
    static QByteArray frame(const QByteArray& payload) { return header(payload.size()) + payload; }

    // Writes all of `bytes`; false once the client has cut the connection.
    bool write(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size() && !stop_) {
            pollfd entry{client_, POLLOUT, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            const ssize_t wrote = ::send(client_, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += wrote;
            written_ += wrote;
        }
        return !stop_;
    }

private:
    void run()
    {
        client_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_ < 0)
            return;
        QByteArray request;
        char some[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client_, some, sizeof some, 0);
            if (got <= 0)
                return;
            request.append(some, got);
        }
        const qsizetype keyAt = request.indexOf("Sec-WebSocket-Key: ") + 19;
        const QByteArray key = request.mid(keyAt, request.indexOf("\r\n", keyAt) - keyAt);
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept
              + "\r\n\r\n");
        // Only the reader says the client is gone, once it has read all the client sent: a write that fails
        // as the client resets the connection may come before the reader has read the close frame.
        std::thread reader([this] {
            // The client's close frame: masked, two bytes of code after the four of the mask.
            unsigned char in[256];
            ssize_t got;
            while ((got = ::recv(client_, in, sizeof in, 0)) > 0)
                if ((in[0] & 0x0f) == 8 && got >= 8)
                    closeCode_ = ((in[6] ^ in[2]) << 8) | (in[7] ^ in[3]);
            reset_ = got < 0 && errno == ECONNRESET;
            gone_ = true;
        });
        script_(*this);
        over_ = true;
        while (!stop_ && !gone_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::shutdown(client_, SHUT_RDWR);
        reader.join();
        ::close(client_);
    }

    Script script_;
    int listening_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> over_{false};
    std::atomic<bool> gone_{false};
    std::atomic<bool> reset_{false};
    std::atomic<qint64> written_{0};
    std::atomic<int> closeCode_{0};
};

class BYOMSockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        HomeManger::resetShared();
        HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
        const QString video = dir.filePath("board.h264");
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "color=c=0x20c040:s=320x180:r=30", "-frames:v", "2", "-pix_fmt", "yuv420p",
                                  "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-f", "h264", video}));
        pictures = test::splitAccessUnits(test::readFile(video));
        ASSERT_EQ(pictures.size(), 2u);
        before = test::ProcessResources::now();
    }
    void TearDown() override
    {
        BYOMCameraManager::shared().stopCamera();
        if (BYOMAudioManager::shared().isRunning())
            BYOMAudioManager::shared().stopAudio();
        test::pump(50);
        HomeManger::resetShared();
    }

    // Starts the camera against `board` and waits for the board's script to end, noting the most memory
    // this process held meanwhile.
    void run(HandWrittenBoardSocket& board, bool microphone = false)
    {
        if (microphone) {
            SocketManager::shared().mediaPorts.audioWebSocket = board.port();
            BYOMAudioManager::shared().startAudio();
        } else {
            SocketManager::shared().mediaPorts.cameraWebSocket = board.port();
            BYOMCameraManager::shared().startCamera();
        }
        ASSERT_TRUE(test::waitUntil(
            [&] {
                peakResidentBytes = std::max(peakResidentBytes, test::ProcessResources::now().residentBytes);
                return board.isOver() || board.clientGone();
            },
            120000));
    }

    // A board that writes each of `junk` as a frame, then a flood of 200,000 one-byte frames as fast as
    // the socket takes them, then each of `good`, as its camera or microphone should.
    static HandWrittenBoardSocket::Script junkFloodThenGood(std::vector<QByteArray> junk, std::vector<QByteArray> good)
    {
        return [junk = std::move(junk), good = std::move(good)](HandWrittenBoardSocket& socket) {
            for (const QByteArray& frame : junk)
                if (!socket.write(HandWrittenBoardSocket::frame(frame)))
                    return;
            QByteArray burst;
            for (int i = 0; i < 1000; ++i)
                burst += HandWrittenBoardSocket::frame(QByteArray(1, static_cast<char>(i)));
            for (int i = 0; i < 200; ++i)
                if (!socket.write(burst))
                    return;
            for (const QByteArray& frame : good)
                socket.write(HandWrittenBoardSocket::frame(frame));
        };
    }
    // run(), while the main thread turns all the while (a task queued every 5 ms keeps running); the
    // stream goes on and the process's memory stays bounded.
    void runAndStayOn(HandWrittenBoardSocket& board, bool microphone = false)
    {
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { MainQueue::async(&ticker, [&] { ++turns; }); });
        ticker.start(5);
        run(board, microphone);
        EXPECT_FALSE(board.clientGone()) << "the stream goes on";
        EXPECT_GT(turns, 0);
        EXPECT_LT(peakResidentBytes - before.residentBytes, 64 * 1024 * 1024);
    }

    QTemporaryDir dir;
    std::vector<QByteArray> pictures;
    test::ProcessResources before;
    qint64 peakResidentBytes = 0;
};

TEST_F(BYOMSockets, AFrameOfAHundredMegabytesIsNeverReadAndTheSocketEndsWithTooBig)
{
    constexpr qint64 kFrame = 100ll * 1024 * 1024;
    HandWrittenBoardSocket board([&](HandWrittenBoardSocket& socket) {
        if (!socket.write(HandWrittenBoardSocket::header(kFrame)))
            return;
        const QByteArray block(64 * 1024, 'x');
        for (qint64 sent = 0; sent < kFrame && socket.write(block); sent += block.size()) {
        }
    });
    run(board);
    ASSERT_TRUE(test::waitUntil([&] { return board.clientGone(); }, 60000));
    EXPECT_EQ(board.closeCode(), 1009) << "close: the message is too big";
    // A reset may make a board that has not yet read the close frame lose it.
    EXPECT_FALSE(board.endedWithReset()) << "after the close frame the client ends its side, not the connection";
    EXPECT_LT(board.written(), kFrame) << "the client stopped reading long before the frame's end";
    EXPECT_LT(peakResidentBytes - before.residentBytes, WebSocketClient::kMaxMessageBytes + 48 * 1024 * 1024);
    EXPECT_EQ(BYOMCameraManager::shared().framesDecoded(), 0u);
}

TEST_F(BYOMSockets, FramesThatAreNoVideoAndAFloodOfTinyOnesLeaveTheStreamGoingOn)
{
    const quint64 decodedBefore = BYOMCameraManager::shared().framesDecoded();
    // Not H.264: text, random bytes, a start code with nothing after it, a picture cut in half.
    HandWrittenBoardSocket board(junkFloodThenGood({QByteArray("hello board"), QByteArray(5000, '\xff'), QByteArray("\0\0\0\x01", 4),
                                                    QByteArray("\0\0\0\x01\x65", 5) + QByteArray(300, '\x42'),
                                                    pictures[0].left(pictures[0].size() / 2)},
                                                   pictures));
    runAndStayOn(board);
    ASSERT_TRUE(test::waitUntil([&] { return BYOMCameraManager::shared().framesDecoded() > decodedBefore; }, 20000))
        << "a good picture after it all is decoded";
}

TEST_F(BYOMSockets, SoundThatIsNoAACAndAFloodOfTinyFramesLeaveTheMicrophoneGoingOn)
{
    const QString tone = dir.filePath("tone.aac");
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=0.5", "-ac", "2", "-c:a", "aac",
                              "-f", "adts", tone}));
    const std::vector<QByteArray> sound = test::splitAdtsFrames(test::readFile(tone));
    ASSERT_GT(sound.size(), 10u);
    const quint64 decodedBefore = BYOMAudioManager::shared().blocksDecoded();
    // Not AAC: text, random bytes, a header with nothing after it, a header that claims more than it
    // brings, a picture, a sound frame cut in half.
    HandWrittenBoardSocket board(junkFloodThenGood({QByteArray("hello board"), QByteArray(5000, '\xff'), sound[3].left(7),
                                                    sound[3].left(7) + QByteArray(2, '\x42'), pictures[0],
                                                    sound[4].left(sound[4].size() / 2)},
                                                   sound));
    runAndStayOn(board, true);
    ASSERT_TRUE(test::waitUntil([&] { return BYOMAudioManager::shared().blocksDecoded() > decodedBefore; }, 20000))
        << "good sound after it all is decoded";
}

} // namespace
} // namespace lc
