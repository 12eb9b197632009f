// The camera window's side of the conversation with the board once the cast is approved: the capture
// for the transport the board chooses, and its end.

#include "app/casting/CameraViewController.h"

#include "app/capture/LCCameraCapture.h"
#include "app/capture/RTCCameraCapturer.h"
#include "app/casting/CastMessageFields.h"
#include "app/channel/SocketManager.h"
#include "app/ui/BoardScreenSurface.h"
#include "platform/foundation/Log.h"

namespace lc {

using castfields::string;

void CameraViewController::handle(const QVariantMap& message)
{
    if (call_.handle(message))
        return;
    if (string(message, "type") == QStringLiteral("webrtc") && string(message, "cmd") == QStringLiteral("close")) {
        LC_LOG_DEBUG("[Category] camera get close needWaitWebRTCClose = false");
        permission_.previousCastClosed();
    }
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

bool CameraViewController::startTcpCapture()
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
        return false;
    }
    return true;
}

void CameraViewController::endCapture(std::function<void()> afterStop)
{
    // The camera is released first, so another program can open it as soon as the window is gone.
    if (std::shared_ptr<RTCCameraCapturer> capturer = std::move(captureController_))
        capturer->stopCameraCapture();
    if (std::shared_ptr<LCCameraCapture> tcp = std::move(tcpScreenCapture_))
        tcp->stopCameraCapture();
    afterStop();
}

} // namespace lc
