// Frame delivery: every sample becomes a frame of the cast's video source, on the frame queue; the
// last one goes out again, with a later time stamp, after more than half a second of stillness.

#include "app/capture/ScreenRecorder.h"

#include "app/core/CaptureSettings.h"

namespace lc {

void ScreenRecorder::displayFrame(const CaptureSample& sample)
{
    if (!sample.hasImageBuffer())
        return;
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    webrtcFrameQueue_.async([weak, sample] {
        if (auto self = weak.lock())
            self->deliverFrame(sample);
    });
}

void ScreenRecorder::resendLastFrame()
{
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    webrtcFrameQueue_.async([weak] {
        if (auto self = weak.lock())
            self->resendCheck();
    });
}

void ScreenRecorder::deliverFrame(const CaptureSample& sample)
{
    std::shared_ptr<RTCVideoCapturer> capturer;
    std::function<qint64()> clock;
    {
        std::lock_guard lock(frameMutex_);
        capturer = frameCapturer_;
        clock = frameClock_;
    }
    lastSampleBuffer_ = sample;
    const qint64 now = clock();
    qint64 timeStamp = sample.presentationTimeNs;
    if (captureFPS != 0 && needToSendlastSample_)
        timeStamp = lastTimeStampNs_ + (now - lastSentTimeNs_);
    // A sample captured before a resend went out may carry an earlier time than the resent frame;
    // the encoder needs rising times.
    if (lastTimeStampNs_ != 0 && timeStamp <= lastTimeStampNs_)
        timeStamp = lastTimeStampNs_ + 1000;
    needToSendlastSample_ = false;
    lastTimeStampNs_ = timeStamp;
    lastSentTimeNs_ = now;
    PixelBuffer frame = sample.imageBuffer; // shares the pixels
    frame.setTimestampUs(timeStamp / 1000);
    if (capturer)
        capturer->captureFrame(frame);
}

void ScreenRecorder::resendCheck()
{
    if (captureFPS == 0 || !lastSampleBuffer_)
        return;
    qint64 now;
    {
        std::lock_guard lock(frameMutex_);
        now = frameClock_();
    }
    const qint64 intervalNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kResendInterval).count();
    if (now - lastSentTimeNs_ <= intervalNs)
        return;
    if (!lastSampleBuffer_->hasImageBuffer())
        return;
    needToSendlastSample_ = true;
    const CaptureSample last = *lastSampleBuffer_;
    deliverFrame(last);
}

} // namespace lc
