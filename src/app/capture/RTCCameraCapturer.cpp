#include "app/capture/RTCCameraCapturer.h"

#include "app/capture/CameraList.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"

namespace lc {

std::shared_ptr<RTCCameraCapturer> RTCCameraCapturer::create(std::shared_ptr<VideoSource> videoSource)
{
    return std::shared_ptr<RTCCameraCapturer>(new RTCCameraCapturer(std::move(videoSource)));
}

RTCCameraCapturer::RTCCameraCapturer(std::shared_ptr<VideoSource> videoSource)
    : videoSource_(std::move(videoSource)), videoCapturer_(std::make_shared<RTCVideoCapturer>(videoSource_))
{
}

RTCCameraCapturer::~RTCCameraCapturer()
{
    stream_.stop();
}

void RTCCameraCapturer::startCameraCapture()
{
    const std::optional<CameraDevice> camera = cameraForCapture();
    if (!camera)
        return;

    if (videoSource_)
        videoSource_->setFrameRate(captureFPS);
    isCapturing_ = openCamera(camera->id);
    // One observation for the capturer's life, however often it starts.
    if (!observing_) {
        observing_ = true;
        std::weak_ptr<RTCCameraCapturer> weak = weak_from_this();
        observations_.add(QString::fromLatin1(kUpdateResolution), [weak](const Notification&) {
            if (std::shared_ptr<RTCCameraCapturer> self = weak.lock())
                self->updateResolution();
        });
    }
}

bool RTCCameraCapturer::openCamera(const QString& id)
{
    std::weak_ptr<RTCCameraCapturer> weak = weak_from_this();
    QString error;
    const bool started = stream_.start(id, [weak](const PixelBuffer& frame) {
        if (std::shared_ptr<RTCCameraCapturer> self = weak.lock())
            self->captureOutput(frame);
    }, &error);
    if (!started) {
        LC_LOG_ERROR("[RTCCameraCapturer] Start Camera Capture Error: {}", error.toStdString());
        return false;
    }
    std::lock_guard lock(mutex_);
    cameraId_ = id;
    return true;
}

void RTCCameraCapturer::stopCameraCapture()
{
    stream_.stop();
    isCapturing_ = false;
    std::lock_guard lock(mutex_);
    cameraId_.clear();
}

void RTCCameraCapturer::updateResolution()
{
    QString id;
    {
        std::lock_guard lock(mutex_);
        id = cameraId_;
    }
    stream_.stop();
    if (videoSource_) {
        const double scale = captureScale;
        videoSource_->adaptOutputFormat(static_cast<int>(kCameraOutputWidth * scale), static_cast<int>(kCameraOutputHeight * scale),
                                        captureFPS);
    }
    isCapturing_ = captureFPS != 0 && !id.isEmpty() && openCamera(id);
}

QString RTCCameraCapturer::capturedCameraId() const
{
    std::lock_guard lock(mutex_);
    return cameraId_;
}

void RTCCameraCapturer::captureOutput(const PixelBuffer& frame)
{
    videoCapturer_->captureFrame(frame);
    if (previewOutput)
        previewOutput(frame);
    still_.serve(frame);
}

} // namespace lc
