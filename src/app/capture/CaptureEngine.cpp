#include "app/capture/CaptureEngine.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace lc {

CaptureEngine::CaptureEngine(std::shared_ptr<ScreenSource> source) : source_(std::move(source)) {}

std::shared_ptr<SampleStream> CaptureEngine::startCapture(const StreamConfiguration& configuration,
                                                          const ContentFilter& filter, FrameTap tap)
{
    auto continuation = std::make_shared<SampleStream>();
    continuation_ = continuation;
    streamOutput_ = std::make_shared<CaptureEngineStreamOutput>(continuation);
    streamOutput_->setCapturedFrameHandler([continuation, tap = std::move(tap)](const CaptureSample& sample) {
        if (!tap || !tap(sample))
            continuation->yield(sample);
    });
    std::weak_ptr<PowerMeter> meter = powerMeter_;
    streamOutput_->setPcmBufferHandler([meter](const PCMBufferView& buffer) {
        if (auto live = meter.lock())
            live->process(buffer);
    });
    stream_ = source_->makeStream(filter, configuration);
    if (!stream_) {
        continuation->finish({1, QStringLiteral("the screen source made no stream")});
        return continuation;
    }
    for (CaptureOutputType type : {CaptureOutputType::screen, CaptureOutputType::audio}) {
        if (auto error = stream_->addStreamOutput(streamOutput_, type)) {
            continuation->finish(*error);
            return continuation;
        }
    }
    stream_->startCapture();
    return continuation;
}

void CaptureEngine::update(const StreamConfiguration& configuration, const ContentFilter& filter,
                           std::function<void()> done)
{
    if (!stream_) {
        if (done)
            done();
        return;
    }
    auto fail = [](const CaptureError& error) {
        LC_LOG_ERROR("[CaptureEngine] Failed to update the stream session: {}", error.description);
        checkDisplay = true;
    };
    std::weak_ptr<CaptureStream> weakStream = stream_;
    stream_->updateConfiguration(configuration, [weakStream, filter, fail, done](std::optional<CaptureError> error) {
        if (error) {
            fail(*error);
            if (done)
                done();
            return;
        }
        auto current = weakStream.lock();
        if (!current) {
            if (done)
                done();
            return;
        }
        current->updateContentFilter(filter, [fail, done](std::optional<CaptureError> filterError) {
            if (filterError)
                fail(*filterError);
            if (done)
                done();
        });
    });
}

void CaptureEngine::stopCapture(std::function<void()> done)
{
    std::weak_ptr<PowerMeter> meter = powerMeter_;
    auto finishAndClear = [continuation = continuation_, meter, done](std::optional<CaptureError> error) {
        if (continuation) {
            if (error)
                continuation->finish(*error);
            else
                continuation->finish();
        }
        if (auto live = meter.lock())
            live->clearValues();
        if (done)
            done();
    };
    if (!stream_) {
        MainQueue::runOrAsync([finishAndClear] { finishAndClear(std::nullopt); });
        return;
    }
    stream_->stopCapture(finishAndClear);
}

} // namespace lc
