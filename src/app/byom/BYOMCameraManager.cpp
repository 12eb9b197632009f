#include "app/byom/BYOMCameraManager.h"

#include "app/byom/VexaCamera.h"
#include "app/byom/BoardMediaSocket.h"
#include "app/channel/SocketManager.h"
#include "app/ui/BoardScreenSurface.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonObject>
#include <QVBoxLayout>
#include <QWidget>

#include <thread>

namespace lc {

BYOMCameraManager& BYOMCameraManager::shared()
{
    static BYOMCameraManager* manager = new BYOMCameraManager;
    return *manager;
}

BYOMCameraManager::BYOMCameraManager() : h264Decoder_(std::make_shared<VideoFrameDecoder>())
{
    self_ = std::shared_ptr<VideoFrameDecoderDelegate>(this, [](VideoFrameDecoderDelegate*) {});
    h264Decoder_->setDelegate(self_);
}

void BYOMCameraManager::startCamera()
{
    LC_ASSERT_MAIN_THREAD();
    if (_isRunning) {
        LC_LOG_DEBUG("[BYOMCamera] Camera already running");
        return;
    }
    LC_LOG_INFO("[BYOMCamera] Starting camera mirror");
    VexaCamera::shared().start();
    _isRunning = true;
    // The socket is made on the next turn, and only while the camera still runs then: a stop that comes
    // first leaves nothing connected.
    MainQueue::async(this, [this] {
        if (!_isRunning)
            return;
        SocketManager& socket = SocketManager::shared();
        socket.createCameraWebSocket();
        if (socket.mirrorCameraWebSocket)
            attach(socket.mirrorCameraWebSocket.get());
    });
}

void BYOMCameraManager::stopCamera()
{
    LC_ASSERT_MAIN_THREAD();
    if (!_isRunning) {
        LC_LOG_DEBUG("[BYOMCamera] Camera not running");
        return;
    }
    LC_LOG_INFO("[BYOMCamera] Stopping camera mirror");
    VexaCamera::shared().stopPolling();
    if (const std::shared_ptr<WebSocketClient>& socket = SocketManager::shared().mirrorCameraWebSocket)
        socket->closeNormally();
    hidePreview();
    _isRunning = false;
    LC_LOG_INFO("[BYOMCamera] {} pictures decoded", framesDecoded_.load());
}

void BYOMCameraManager::attach(WebSocketClient* socket)
{
    followBoardMediaSocket(
        this, socket, "BYOMCamera", [] { return SocketManager::shared().mirrorCameraWebSocket.get(); },
        [this](const QByteArray& message) { handleVideoData(message); });
}

void BYOMCameraManager::handleVideoData(const QByteArray& message)
{
    // Too short, or no parameter sets yet and no sequence parameter set: dropped (the decoder's rule).
    h264Decoder_->feed(message);
}

void BYOMCameraManager::displayDecodedFrame(const PixelBuffer& image, qint64)
{
    ++framesDecoded_;
    serialQueue_.async([this, image] {
        // The virtual camera's copy runs on a queue of its own, so that the preview never waits for it.
        cameraQueue_.async([image] { VexaCamera::shared().sendQueue(image); });
        if (previewEnabled_) {
            MainQueue::async(this, [this, image] {
                if (previewView_)
                    previewView_->present(image);
            });
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
}

void BYOMCameraManager::showPreview(QWidget* container)
{
    LC_ASSERT_MAIN_THREAD();
    if (!_isRunning) {
        LC_LOG_ERROR("[BYOMCamera] Cannot show preview - camera not running");
        return;
    }
    if (!previewView_ && container) {
        previewView_ = new BoardScreenSurface(container);
        previewView_->setObjectName(QStringLiteral("byomPreview"));
        auto* layout = container->layout() ? container->layout() : new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(previewView_);
        previewView_->show();
    }
    previewEnabled_ = true;
    LC_LOG_DEBUG("[BYOMCamera] Preview enabled");
}

void BYOMCameraManager::hidePreview()
{
    MainQueue::async(this, [this] {
        if (previewView_)
            previewView_->deleteLater();
        previewView_.clear();
        previewEnabled_ = false;
        LC_LOG_DEBUG("[BYOMCamera] Preview disabled");
    });
}

QWidget* BYOMCameraManager::previewView() const
{
    return previewView_;
}

} // namespace lc
