#pragma once

// The receiver of one capture stream's samples and of its end: screen samples go into the sample
// stream unchanged, audio to the engine's level meter, and a stream that stops by itself finishes
// the sample stream with its error. Only CaptureEngine makes these.

#include "app/capture/SampleStream.h"
#include "platform/capture/ScreenSource.h"

#include <functional>
#include <memory>
#include <mutex>

namespace lc {

struct PCMBufferView;

class CaptureEngineStreamOutput : public CaptureStreamOutput {
public:
    explicit CaptureEngineStreamOutput(std::shared_ptr<SampleStream> continuation);

    // Set by the engine before the stream starts.
    void setPcmBufferHandler(std::function<void(const PCMBufferView&)> handler);
    void setCapturedFrameHandler(std::function<void(const CaptureSample&)> handler);

    void streamDidOutputSample(const CaptureSample& sample) override;
    void streamDidOutputAudio(const SampleBuffer& audio) override;
    void streamDidStopWithError(const CaptureError& error) override;

private:
    std::shared_ptr<SampleStream> continuation_;
    std::mutex mutex_;
    std::function<void(const PCMBufferView&)> pcmBufferHandler_;
    std::function<void(const CaptureSample&)> capturedFrameHandler_;
};

} // namespace lc
