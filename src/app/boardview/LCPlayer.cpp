#include "app/boardview/LCPlayer.h"

#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/SessionIdentifier.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/network/WebSocketClient.h"

#include <QJsonObject>
#include <QVariantMap>

#include <malloc.h>

#include <chrono>

namespace lc {

namespace {

constexpr qsizetype kMinimumMessageSize = 8;
// Blocks of the heap up to this size are not mapped on their own, and this much freed memory at its end
// stays with the program: see keepFreedMemoryForTheNextOpening.
constexpr int kHeapMappingThreshold = 32 * 1024 * 1024;
constexpr int kHeapTrimThreshold = 64 * 1024 * 1024;
// How long after a view closes the memory it freed is kept for the next opening.
constexpr std::chrono::minutes kKeptForReopening{1};

QJsonObject startCallTcpDown()
{
    return {{"type", "startCallTcp"}, {"direction", "down"}, {"codecName", "H264"}};
}

// Once the board's screen has been shown, the memory its decoder and its pictures took (a few megabytes a
// picture, freed when the window closes) is kept by the program instead of going back to the system, so
// that the next opening reuses it: fresh pages, each handed out on its first touch, made a later opening's
// first picture wait 10 to 20 ms for its decode and scale alone. It is kept for kKeptForReopening after a
// view closes, then handed back. Before the first opening the heap works as the C library sets it, so a
// program that never shows the board's screen keeps as little as before.
void keepFreedMemoryForTheNextOpening()
{
    static const bool kept = [] {
        return mallopt(M_MMAP_THRESHOLD, kHeapMappingThreshold) == 1 && mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold) == 1;
    }();
    if (!kept)
        LC_LOG_DEBUG("[LCPlayer] the heap's thresholds were not changed");
}

} // namespace

class LCPlayer::DecoderOutput : public VideoFrameDecoderDelegate {
public:
    explicit DecoderOutput(LCPlayer& player) : player_(player) {}
    void displayDecodedFrame(const PixelBuffer& image, qint64) override { player_.displayDecodedFrame(image); }

private:
    LCPlayer& player_;
};

LCPlayer::LCPlayer(QWidget* parent) : BoardScreenSurface(parent), decoderOutput_(std::make_shared<DecoderOutput>(*this))
{
    setObjectName(QStringLiteral("LCPlayer"));
    h264Decoder_.setDelegate(decoderOutput_);
    keepFreedMemoryForTheNextOpening();
}

LCPlayer::~LCPlayer()
{
    // The socket belongs to SocketManager; what it reports after this must not reach a player that is gone.
    if (const auto& socket = SocketManager::shared().mirrorWebSocket)
        socket->disconnect(this);
    LC_LOG_INFO("[LCPlayer] {} pictures decoded", decodedFrames_);
    FreedMemory::giveBackAfter(kKeptForReopening);
}

void LCPlayer::connectMirrorSocket()
{
    LC_ASSERT_MAIN_THREAD();
    SocketManager& socket = SocketManager::shared();
    socket.createMirrorWebSocket();
    if (socket.mirrorWebSocket)
        attach(socket.mirrorWebSocket.get());
}

void LCPlayer::startIFPMirror()
{
    connectMirrorSocket();
    // The board stopped its stream when it got "stopCallTcp"; it sends again only when asked.
    SocketManager::shared().send(startCallTcpDown());
}

void LCPlayer::stopIFPMirror()
{
    LC_ASSERT_MAIN_THREAD();
    restartTimer_.stop();
    SocketManager& socket = SocketManager::shared();
    socket.send({{"type", "stopCallTcp"}, {"direction", "down"}});
    if (socket.mirrorWebSocket)
        socket.mirrorWebSocket->closeNormally();
}

void LCPlayer::retryStartCall()
{
    LC_LOG_INFO("[LCPlayer] LCPlayer Retry sendStartCall down");
    stopIFPMirror();
    if (restartsInARow_ >= kMaxRestarts) {
        // A board that keeps refusing is not asked forever; closing and opening the window tries again.
        gaveUp_ = true;
        LC_LOG_WARN("[LCPlayer] the board's screen failed {} times in a row; no more restarts", restartsInARow_);
        return;
    }
    ++restartsInARow_;
    restartTimer_.start(kRestartDelay, false, [this] { startIFPMirror(); });
}

void LCPlayer::attach(WebSocketClient* socket)
{
    auto opened = std::make_shared<bool>(false);
    connect(socket, &QWebSocket::connected, this, [this, socket, opened] {
        *opened = true;
        LC_LOG_INFO("[Websocket] is connected: {}", socket->requestUrl().toString().toStdString());
        synchronizationTimer_.start(kSynchronizationDelay, false, [this] { sendSynchronization(); });
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket, opened] {
        LC_LOG_INFO("[Websocket] is disconnected: {} with code: {}", socket->closeReason().toStdString(),
                    static_cast<int>(socket->closingCode()));
        // A socket that never opened, or that was cut without a close frame, failed: the stream restarts.
        // The board closing it is answered with a normal close, and no restart.
        if (!*opened || socket->closingCode() == QWebSocketProtocol::CloseCodeAbnormalDisconnection) {
            socketFailed(socket);
            return;
        }
        if (SocketManager::shared().mirrorWebSocket.get() == socket)
            socket->closeNormally();
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& message) {
        receiveVideoPacket(message);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { socketFailed(socket); });
}

void LCPlayer::socketFailed(WebSocketClient* socket)
{
    // A socket already replaced by a restart has nothing more to say.
    if (SocketManager::shared().mirrorWebSocket.get() != socket)
        return;
    const QString why = socket->errorString();
    retryStartCall();
    LC_LOG_INFO("[Websocket] Received error: {}", why.toStdString());
}

void LCPlayer::sendSynchronization()
{
    SocketManager::shared().sendWebSocketData({{"type", "synchronization"}, {"uid", sessionIdentifier()}});
}

void LCPlayer::receiveVideoPacket(const QByteArray& message)
{
    if (waitingPackets_.empty() && !firstPictureWaiting()) {
        handleVideoPacket(message);
        return;
    }
    waitingPackets_.push_back(message);
    if (decodeQueued_)
        return;
    decodeQueued_ = true;
    MainQueue::async(this, [this] { decodeWaitingPackets(); });
}

void LCPlayer::decodeWaitingPackets()
{
    decodeQueued_ = false;
    if (waitingPackets_.empty())
        return;
    // While the first picture waits for the window's first paint, one message per turn; once it is drawn,
    // the rest at once.
    do {
        const QByteArray message = std::move(waitingPackets_.front());
        waitingPackets_.pop_front();
        handleVideoPacket(message);
    } while (!waitingPackets_.empty() && !firstPictureWaiting());
    if (!waitingPackets_.empty()) {
        decodeQueued_ = true;
        MainQueue::async(this, [this] { decodeWaitingPackets(); });
    }
}

void LCPlayer::handleVideoPacket(const QByteArray& message)
{
    if (message.size() < kMinimumMessageSize)
        return;
    const uint8_t type = static_cast<uint8_t>(message[4]) & 0x1F;
    if (type != VideoFrameDecoder::kNalSps && !h264Decoder_.formatDesc())
        return;
    const VideoFrameDecoder::Bytes bytes(reinterpret_cast<const uint8_t*>(message.constData()),
                                         static_cast<size_t>(message.size()));
    h264Decoder_.handleNaluType(bytes, 0, type);
}

void LCPlayer::displayDecodedFrame(const PixelBuffer& image)
{
    ++decodedFrames_;
    restartsInARow_ = 0;
    gaveUp_ = false;
    if (hostBuildModel == QLatin1String("windows")) {
        const QSizeF size(image.width(), image.height());
        const bool first = lastWindowsFrameSize_.isNull() || lastWindowsFrameSize_ == size;
        lastWindowsFrameSize_ = size;
        if (!first)
            MainQueue::async(this, [size] {
                NotificationCenter::defaultCenter().post(QString::fromLatin1(kHostWindowsResolutionChanged),
                                                         QVariantMap{{"width", size.width()}, {"height", size.height()}});
            });
    }
    present(image);
}

} // namespace lc
