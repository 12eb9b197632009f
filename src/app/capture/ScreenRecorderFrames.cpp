// Frame delivery: every sample becomes a frame of the cast's video source as soon as it is captured,
// on the capture stream's own thread; the last one goes out again, with a later time stamp, after
// more than half a second of stillness, from the frame queue. Both run under the gate's lock, so they
// never overlap and the time stamps they give keep rising.

#include "app/capture/ScreenRecorder.h"

#include "app/core/CaptureSettings.h"

namespace lc {

bool ScreenRecorder::takeStreamSample(quint64 generation, const CaptureSample& sample)
{
    // What ends the capture (an unusable sample, or any sample once capturing stopped) is the capture
    // loop's to see, on the main thread, as before.
    if (sample.numSamples != 1 || !sample.isValid || !sample.dataIsReady || generation_ != generation || !isCapturing_)
        return false;
    if (!outputSuspended && sample.hasImageBuffer())
        deliverFrame(sample);
    return true;
}

void ScreenRecorder::displayFrame(const CaptureSample& sample)
{
    if (!sample.hasImageBuffer())
        return;
    std::lock_guard lock(frameGate_->mutex);
    deliverFrame(sample);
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
    lastSampleBuffer_ = sample;
    const qint64 now = frameClock_();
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
    if (frameCapturer_)
        frameCapturer_->captureFrame(frame);
}

void ScreenRecorder::resendCheck()
{
    std::lock_guard lock(frameGate_->mutex);
    if (captureFPS == 0 || !lastSampleBuffer_)
        return;
    const qint64 now = frameClock_();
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
