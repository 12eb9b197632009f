#include "app/capture/LCCameraCapture.h"

#include "app/capture/CameraList.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"

namespace lc {

namespace {

constexpr const char* kSocketConnected = "SocketConnected";

} // namespace

std::shared_ptr<LCCameraCapture> LCCameraCapture::create()
{
    return std::shared_ptr<LCCameraCapture>(new LCCameraCapture);
}

LCCameraCapture::~LCCameraCapture()
{
    stopCameraCapture();
}

bool LCCameraCapture::startCameraCapture()
{
    const std::optional<CameraDevice> camera = cameraForCapture();
    if (!camera)
        return false;
    std::weak_ptr<LCCameraCapture> weak = weak_from_this();
    observations_.add(QString::fromLatin1(kSocketConnected), [weak](const Notification&) {
        if (std::shared_ptr<LCCameraCapture> self = weak.lock())
            self->startSendFrame();
    }, Delivery::PostingThread);
    QString error;
    if (!stream_.start(camera->id, [weak](const PixelBuffer& frame) {
            if (std::shared_ptr<LCCameraCapture> self = weak.lock())
                self->captureOutput(frame);
        }, &error)) {
        LC_LOG_ERROR("[LCCameraCapture] Start Camera Capture Error: {}", error.toStdString());
        observations_.clear();
        return false;
    }
    recorder_.start(audioSource, {kAudioSampleRate, kAudioChannels}, [weak](const QByteArray& pcm) {
        if (std::shared_ptr<LCCameraCapture> self = weak.lock())
            self->audioOutputBytes(pcm);
    });
    return true;
}

void LCCameraCapture::stopCameraCapture()
{
    observations_.clear();
    isCapturing_ = false;
    stream_.stop();
    recorder_.stop();
    std::shared_ptr<H264Encoder> encoder;
    {
        std::lock_guard lock(mutex_);
        encoder = std::move(h264Encoder_);
    }
    if (encoder)
        encoder->invalidate();
}

void LCCameraCapture::startSendFrame()
{
    LC_LOG_INFO("[LCCameraCapture] StartSendFrame");
    isCapturing_ = true;
}

std::shared_ptr<H264Encoder> LCCameraCapture::encoder() const
{
    std::lock_guard lock(mutex_);
    return h264Encoder_;
}

void LCCameraCapture::captureOutput(const PixelBuffer& frame)
{
    if (previewOutput)
        previewOutput(frame);
    still_.serve(frame);
    if (!isCapturing_)
        return;
    std::shared_ptr<H264Encoder> encoder;
    {
        std::lock_guard lock(mutex_);
        // The camera's own size: a picture stretched to another shape would reach the board distorted.
        if (!h264Encoder_ || h264Encoder_->inputWidth() != frame.width() || h264Encoder_->inputHeight() != frame.height()) {
            if (h264Encoder_)
                h264Encoder_->invalidate();
            h264Encoder_ = H264Encoder::setUp(frame.width(), frame.height(), videoOutput);
            LC_LOG_INFO("[LCCameraCapture] encoding {}x{} for the board", frame.width(), frame.height());
        }
        encoder = h264Encoder_;
    }
    encoder->encode(frame);
}

void LCCameraCapture::audioOutputBytes(const QByteArray& pcm)
{
    if (isHostAudioEnabled || isLocalAudioMuted || !audioOutput)
        return;
    audioOutput(pcm);
}

} // namespace lc
