#pragma once

// Plays the board's screen when the board sends it over the screen WebSocket (port 6790) as H.264 in Annex B
// form, one message per picture. It opens the socket through SocketManager, says "synchronization" 1.0 s
// after the socket is up, decodes each binary message at once and shows the decoder's pictures without
// copying them (while the first picture waits for the window's first paint, the messages behind it are
// decoded one per turn of the event loop, in order). A socket error or a refused connection stops the stream
// ("stopCallTcp") and, 1.0 s later, opens a new socket and asks the board again ("startCallTcp"); after
// kMaxRestarts failures in a row without a picture it gives up. For a Windows board it reports every change
// of the picture size as "hostWindowsResolutionChanged". Main thread.

#include "app/ui/BoardScreenSurface.h"
#include "app/capture/VideoFrameDecoder.h"
#include "platform/foundation/Clock.h"

#include <QByteArray>

#include <deque>
#include <memory>

namespace lc {

class WebSocketClient;

class LCPlayer : public BoardScreenSurface {
    Q_OBJECT
public:
    static constexpr Duration kSynchronizationDelay{1000};
    static constexpr Duration kRestartDelay{1000};
    static constexpr int kMaxRestarts = 5;
    static constexpr const char* kHostWindowsResolutionChanged = "hostWindowsResolutionChanged";

    explicit LCPlayer(QWidget* parent = nullptr);
    ~LCPlayer() override;

    // The first start: opens the screen socket; the window asks the board for the stream.
    void connectMirrorSocket();
    // A restart: a new socket, and the board asked again.
    void startIFPMirror();
    // Cancels a pending restart, tells the board ("stopCallTcp") and closes the socket with code 1000.
    void stopIFPMirror();
    void retryStartCall();
    void handleVideoPacket(const QByteArray& message);
    void sendSynchronization();
    // From the decoder, on this thread, while handleVideoPacket() runs.
    void displayDecodedFrame(const PixelBuffer& image);

    qint64 decodedFrames() const { return decodedFrames_; }
    int restartsInARow() const { return restartsInARow_; }
    bool isRestartPending() const { return restartTimer_.isActive(); }
    bool hasGivenUp() const { return gaveUp_; }

private:
    class DecoderOutput;
    void attach(WebSocketClient* socket);
    void socketFailed(WebSocketClient* socket);
    // A message from the screen socket: decoded now, or queued behind the ones still waiting.
    void receiveVideoPacket(const QByteArray& message);
    // The first picture is decoded but the window has not drawn it yet (it is not on screen yet).
    bool firstPictureWaiting() const { return currentPicture().isValid() && picturesDrawn() == 0; }
    void decodeWaitingPackets();

    VideoFrameDecoder h264Decoder_;
    std::shared_ptr<DecoderOutput> decoderOutput_;
    QSizeF lastWindowsFrameSize_{0, 0};
    Timer restartTimer_;
    Timer synchronizationTimer_;
    // The rest of a burst that came before the first picture could be drawn: decoded one message per turn
    // of the event loop, in order, so that the window's first paint (with that picture) does not wait
    // for the whole burst.
    std::deque<QByteArray> waitingPackets_;
    bool decodeQueued_ = false;
    qint64 decodedFrames_ = 0;
    int restartsInARow_ = 0;
    bool gaveUp_ = false;
};

} // namespace lc
