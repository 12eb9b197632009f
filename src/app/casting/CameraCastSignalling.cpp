// The camera window's side of the conversation with the board once the cast is approved: the transport
// the board chooses, its client's reports, and the end of the capture.

#include "app/casting/CameraViewController.h"

#include "app/capture/LCCameraCapture.h"
#include "app/capture/RTCCameraCapturer.h"
#include "app/capture/RTCClient.h"
#include "app/casting/CastMessageFields.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/ui/BoardScreenSurface.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonObject>

namespace lc {

using castfields::integer;
using castfields::string;

void CameraViewController::handle(const QVariantMap& message)
{
    if (message.isEmpty() || closed_)
        return;
    const std::optional<QString> type = string(message, "type");
    if (!type)
        return;
    const bool call = handleCallSignal(message, logTag(), client_.get(), machine_,
                                       [this](ScreenCastEffects effects) { carryOut(effects); }, [this] {
                                           setupRTCClient();
                                           return client_.get();
                                       });
    if (call)
        return;
    if (*type == QLatin1String("startCallTcp")) {
        if (integer(message, "result") != 0)
            return;
        const ScreenCastEffects effects = machine_.move(ScreenCastEvent::tcpStarted);
        if (machine_.stage() != ScreenCastStage::connected)
            return;
        carryOut(effects);
        LC_LOG_INFO("[CameraViewController] the board chose the TCP path");
        startTcpPath();
        MainQueue::asyncAfter(this, kTcpReadyDelay, [] {
            LC_LOG_DEBUG("[Category] camera tcp needWaitReady = false");
            HomeManger::shared().needWaitReady = false;
        });
        return;
    }
    if (*type == QLatin1String("webrtc") && string(message, "cmd") == QStringLiteral("close")) {
        LC_LOG_DEBUG("[Category] camera get close needWaitWebRTCClose = false");
        permission_.previousCastClosed();
    }
}

void CameraViewController::setupRTCClient()
{
    CastClientReports::startCall(this, *this, client_, reports_);
}

void CameraViewController::didCreateVideoSource(const std::shared_ptr<VideoSource>& source)
{
    if (std::shared_ptr<RTCCameraCapturer> previous = std::move(captureController_))
        previous->stopCameraCapture();
    captureController_ = RTCCameraCapturer::create(source);
    QPointer<BoardScreenSurface> view(cameraView_);
    captureController_->previewOutput = [view](const PixelBuffer& frame) {
        if (view)
            view->present(frame);
    };
    captureController_->startCameraCapture();
    if (!captureController_->isCapturing())
        LC_LOG_WARN("[CameraViewController] no camera could be opened for the cast");
}

void CameraViewController::startTcpPath()
{
    tcpScreenCapture_ = LCCameraCapture::create();
    QPointer<BoardScreenSurface> view(cameraView_);
    tcpScreenCapture_->previewOutput = [view](const PixelBuffer& frame) {
        if (view)
            view->present(frame);
    };
    tcpScreenCapture_->videoOutput = [](const QByteArray& unit) { SocketManager::shared().sendVideoData(unit); };
    tcpScreenCapture_->audioOutput = [](const QByteArray& pcm) { SocketManager::shared().sendAudioData(pcm); };
    if (!tcpScreenCapture_->startCameraCapture()) {
        LC_LOG_WARN("[CameraViewController] no camera could be opened for the TCP cast");
        return;
    }
    SocketManager& socket = SocketManager::shared();
    const QString board = HomeManger::shared().hostIP;
    socket.connectToVidoeSocket(board);
    socket.connectToAudioSocket(board);
}

void CameraViewController::didChangeConnectionState(int state)
{
    if (const std::optional<ScreenCastEvent> event = castEventOf(state))
        carryOut(machine_.move(*event));
}

void CameraViewController::sendSignal(const QJsonObject& message)
{
    SocketManager& socket = SocketManager::shared();
    if (socket.client())
        socket.send(message);
}

void CameraViewController::carryOut(ScreenCastEffects effects)
{
    using Effect = ScreenCastEffect;
    if (effects.testFlag(Effect::disconnectClient) && client_) {
        client_->disconnect();
        client_.reset();
        reports_.reset();
    }
    if (effects.testFlag(Effect::clearWaitFlags)) {
        HomeManger& home = HomeManger::shared();
        LC_LOG_DEBUG("[Category] camera did Connection needWaitReady = false");
        home.needWaitReady = false;
        home.timeoutTimer.reset();
        home.needWaitClose = false;
    }
    // The camera cast has no touches from the board and leaves the sound devices alone; what it ends
    // is its capture, and the board hears "bye" once.
    if (effects.testFlag(Effect::sendBye) || effects.testFlag(Effect::restoreAudioDevices)) {
        reports_.reset();
        // The camera is released first, so another program can open it as soon as the window is gone.
        if (std::shared_ptr<RTCCameraCapturer> capturer = std::move(captureController_))
            capturer->stopCameraCapture();
        if (std::shared_ptr<LCCameraCapture> tcp = std::move(tcpScreenCapture_)) {
            SocketManager& socket = SocketManager::shared();
            for (const std::shared_ptr<MediaStreamSocket>& media : {socket.ifpVideoSocket(), socket.ifpAudioSocket()})
                if (media)
                    media->close();
            tcp->stopCameraCapture();
        }
        if (std::shared_ptr<RTCClient> client = std::move(client_))
            client->disconnect();
        if (effects.testFlag(Effect::sendBye) && SocketManager::shared().client())
            SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("bye")}});
    }
    if (effects.testFlag(Effect::clearNeedWaitReady))
        HomeManger::shared().needWaitReady = false;
}

} // namespace lc
