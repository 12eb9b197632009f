#pragma once

// The board's camera as this computer's virtual camera: opens the board's camera WebSocket, decodes each
// H.264 message and hands every picture to the virtual camera client and, while a preview is shown, to the
// preview. Decoding runs on the main queue; the pictures leave it for the render queue at once.

#include "app/capture/VideoFrameDecoder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QWidget;

namespace lc {

class BoardScreenSurface;
class WebSocketClient;

class BYOMCameraManager : public QObject, public VideoFrameDecoderDelegate {
    Q_OBJECT
public:

    static BYOMCameraManager& shared();

    // Main thread.
    void startCamera();
    void stopCamera();
    bool isRunning() const { return _isRunning; }

    // Main thread: the preview fills `container` (a preview shown already stays where it is).
    void showPreview(QWidget* container);
    // Queued on the main queue, also when called there.
    void hidePreview();
    bool isPreviewEnabled() const { return previewEnabled_; }
    QWidget* previewView() const;

    // One binary message of the camera socket.
    void handleVideoData(const QByteArray& message);
    void displayDecodedFrame(const PixelBuffer& image, qint64 presentationTimeUs) override;

    quint64 framesDecoded() const { return framesDecoded_; }

private:
    BYOMCameraManager();
    void attach(WebSocketClient* socket);

    bool _isRunning = false;
    std::shared_ptr<VideoFrameDecoder> h264Decoder_;
    // The decoder's delegate: this manager, never released (it lives as long as the process).
    std::shared_ptr<VideoFrameDecoderDelegate> self_;
    SerialQueue serialQueue_{QStringLiteral("BYOMCameraRenderQueue")};
    SerialQueue cameraQueue_{QStringLiteral("BYOMVirtualCameraQueue")};
    QPointer<BoardScreenSurface> previewView_;
    std::atomic<bool> previewEnabled_{false};
    std::atomic<quint64> framesDecoded_{0};
};

} // namespace lc
