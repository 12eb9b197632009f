#include "app/capture/CaptureEngineStreamOutput.h"

#include "app/capture/PowerMeter.h"

namespace lc {

CaptureEngineStreamOutput::CaptureEngineStreamOutput(std::shared_ptr<SampleStream> continuation)
    : continuation_(std::move(continuation))
{
}

void CaptureEngineStreamOutput::setPcmBufferHandler(std::function<void(const PCMBufferView&)> handler)
{
    std::lock_guard lock(mutex_);
    pcmBufferHandler_ = std::move(handler);
}

void CaptureEngineStreamOutput::setCapturedFrameHandler(std::function<void(const CaptureSample&)> handler)
{
    std::lock_guard lock(mutex_);
    capturedFrameHandler_ = std::move(handler);
}

void CaptureEngineStreamOutput::streamDidOutputSample(const CaptureSample& sample)
{
    if (!sample.isValid)
        return;
    std::function<void(const CaptureSample&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = capturedFrameHandler_;
    }
    // Idle samples without a picture pass too: what to do with them is the consumer's business.
    if (handler)
        handler(sample);
}

void CaptureEngineStreamOutput::streamDidOutputAudio(const SampleBuffer& audio)
{
    // The view refers to the sample's own data, which stays valid while the handler runs.
    const PCMBufferView view = PCMBufferView::fromSampleBuffer(audio);
    if (view.channelCount <= 0 || view.frameLength <= 0)
        return;
    std::function<void(const PCMBufferView&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = pcmBufferHandler_;
    }
    if (handler)
        handler(view);
}

void CaptureEngineStreamOutput::streamDidStopWithError(const CaptureError& error)
{
    continuation_->finish(error);
}

} // namespace lc
