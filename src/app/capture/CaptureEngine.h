#pragma once

// Owns the capture stream of one screen recorder: start builds a stream for a filter and a
// configuration and returns the sample stream its screen samples go into; update re-applies a
// configuration and a filter; stop ends the stream and finishes the sample stream. Audio samples,
// when the configuration captures them, feed the level meter. Samples pass through untouched.
//
// A frame tap, when given, sees every screen sample first, on the stream's own thread, and keeps the
// ones it takes out of the sample stream: a frame bound for the encoder then leaves as soon as it is
// captured instead of waiting for the main thread and a queue after it.

#include "app/capture/CaptureEngineStreamOutput.h"
#include "app/capture/PowerMeter.h"
#include "app/capture/SampleStream.h"
#include "platform/capture/ScreenSource.h"

#include <atomic>
#include <functional>
#include <memory>

namespace lc {

// Set when an update of the running stream failed (and by the casting window when it starts); the
// recorder logs it and clears it when it picks its display again.
inline std::atomic<bool> checkDisplay{true};

class CaptureEngine {
public:
    explicit CaptureEngine(std::shared_ptr<ScreenSource> source);

    // True when the tap took the sample; the sample stream gets the others.
    using FrameTap = std::function<bool(const CaptureSample&)>;

    // Runs in the caller's context (the main thread); the stream is started without waiting.
    std::shared_ptr<SampleStream> startCapture(const StreamConfiguration& configuration, const ContentFilter& filter,
                                               FrameTap tap = {});
    // Both run their completion on the main thread; neither reports a failure to the caller.
    void update(const StreamConfiguration& configuration, const ContentFilter& filter, std::function<void()> done);
    void stopCapture(std::function<void()> done);

    const std::shared_ptr<ScreenSource>& source() const { return source_; }
    const std::shared_ptr<CaptureStream>& stream() const { return stream_; }
    const std::shared_ptr<SampleStream>& continuation() const { return continuation_; }
    PowerMeter& powerMeter() { return *powerMeter_; }

private:
    std::shared_ptr<ScreenSource> source_;
    std::shared_ptr<CaptureStream> stream_;
    std::shared_ptr<CaptureEngineStreamOutput> streamOutput_;
    std::shared_ptr<PowerMeter> powerMeter_ = std::make_shared<PowerMeter>();
    std::shared_ptr<SampleStream> continuation_;
};

} // namespace lc
