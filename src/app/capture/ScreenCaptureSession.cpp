#include "app/capture/ScreenCaptureSession.h"

#include "app/capture/ScreenRecorder.h"
#include "platform/foundation/Log.h"

#include <mutex>

namespace lc {

// Hands the stream's samples to the session's handler until the session lets go of it: a stream
// being stopped may still be inside a delivery, and its last frames must go nowhere.
class ScreenCaptureSession::Output : public CaptureStreamOutput {
public:
    explicit Output(FrameHandler handler) : handler_(std::move(handler)) {}

    void detach()
    {
        std::lock_guard lock(mutex_);
        handler_ = nullptr;
    }
    void streamDidOutputSample(const CaptureSample& sample) override
    {
        std::lock_guard lock(mutex_);
        if (handler_)
            handler_(sample);
    }
    void streamDidOutputAudio(const SampleBuffer&) override {}
    void streamDidStopWithError(const CaptureError& error) override
    {
        LC_LOG_WARN("[ScreenCaptureSession] the capture stopped: {}", error.description);
    }

private:
    std::mutex mutex_;
    FrameHandler handler_;
};

std::shared_ptr<ScreenCaptureSession> ScreenCaptureSession::create(std::shared_ptr<ScreenSource> source, FrameHandler onFrame)
{
    return std::shared_ptr<ScreenCaptureSession>(new ScreenCaptureSession(std::move(source), std::move(onFrame)));
}

ScreenCaptureSession::ScreenCaptureSession(std::shared_ptr<ScreenSource> source, FrameHandler onFrame)
    : source_(std::move(source)), onFrame_(std::move(onFrame))
{
}

ScreenCaptureSession::~ScreenCaptureSession()
{
    stop();
    releaseVirtualDisplay();
}

void ScreenCaptureSession::start(DisplayChoice choice, Configure configure, Started started)
{
    stop();
    const quint64 generation = ++generation_;
    if (!source_) {
        if (started)
            started(std::nullopt);
        return;
    }
    std::weak_ptr<ScreenCaptureSession> weak = weak_from_this();
    source_->getShareableContent(false, true, [weak, generation, choice, configure = std::move(configure), started = std::move(started)](
                                                  std::optional<ShareableContent> content, const CaptureError& error) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return;
        std::optional<CaptureDisplay> chosen;
        if (content) {
            for (const CaptureDisplay& display : content->displays) {
                const QString wanted = choice.extended ? QString::fromLatin1(kExtendedDisplayName) : choice.screenName;
                if (display.name == wanted) {
                    chosen = display;
                    break;
                }
            }
            // The main display, as a capture that was never told which screen to take.
            if (!chosen && !choice.extended && !content->displays.empty())
                chosen = content->displays.front();
        } else {
            LC_LOG_ERROR("[ScreenCaptureSession] the displays cannot be listed: {}", error.description);
        }
        if (chosen)
            self->run(generation, *chosen, configure ? configure(*chosen) : StreamConfiguration{});
        if (started)
            started(chosen);
    });
}

void ScreenCaptureSession::run(quint64 generation, const CaptureDisplay& display, const StreamConfiguration& configuration)
{
    display_ = display;
    configuration_ = configuration;
    output_ = std::make_shared<Output>(onFrame_);
    stream_ = source_->makeStream(ContentFilter::forDisplay(display, {}, {}), configuration_);
    if (!stream_) {
        LC_LOG_ERROR("[ScreenCaptureSession] no stream for display {}", display.name);
        return;
    }
    if (const std::optional<CaptureError> error = stream_->addStreamOutput(output_, CaptureOutputType::screen)) {
        LC_LOG_ERROR("[ScreenCaptureSession] the stream takes no output: {}", error->description);
        stream_.reset();
        return;
    }
    LC_LOG_INFO("[ScreenCaptureSession] capturing {} at {}x{}, {} fps (start {})", display.name, configuration_.width,
                configuration_.height, configuration_.minimumFrameIntervalRate, generation);
    stream_->startCapture();
}

void ScreenCaptureSession::update(const StreamConfiguration& configuration)
{
    configuration_ = configuration;
    if (stream_)
        stream_->updateConfiguration(configuration, [](std::optional<CaptureError> error) {
            if (error)
                LC_LOG_WARN("[ScreenCaptureSession] the new capture size was refused: {}", error->description);
        });
}

void ScreenCaptureSession::stop()
{
    ++generation_;
    // Frames the stream still delivers while it winds down go nowhere.
    if (std::shared_ptr<Output> output = std::move(output_))
        output->detach();
    if (std::shared_ptr<CaptureStream> stream = std::move(stream_))
        stream->stopCapture([stream](std::optional<CaptureError>) {}); // lives until its stop has finished
}

bool ScreenCaptureSession::createVirtualDisplay(QScreen* screen, QString* whyNot, std::function<void()> listed)
{
    if (!screen)
        return false;
    releaseVirtualDisplay();
    QString reason;
    if (!source_)
        reason = QStringLiteral("no screen source");
    else
        virtualDisplay_ = source_->createVirtualDisplay(
            ScreenRecorder::virtualDisplayDescriptor(screen->geometry().size(), screen->physicalSize()), &reason);
    if (!virtualDisplay_) {
        LC_LOG_WARN("[ScreenCaptureSession] the extended display cannot be made: {}", reason);
        if (whyNot)
            *whyNot = reason;
        return false;
    }
    checkScreen(std::move(listed));
    return true;
}

void ScreenCaptureSession::checkScreen(std::function<void()> listed)
{
    if (!virtualDisplay_ || !source_)
        return;
    ++checks_;
    const quint64 token = checkToken_;
    std::weak_ptr<ScreenCaptureSession> weak = weak_from_this();
    source_->getShareableContent(false, true, [weak, token, listed = std::move(listed)](std::optional<ShareableContent> content,
                                                                                       const CaptureError&) mutable {
        auto self = weak.lock();
        if (!self || self->checkToken_ != token)
            return;
        bool found = false;
        if (content)
            for (const CaptureDisplay& display : content->displays)
                found = found || display.name == QLatin1String(kExtendedDisplayName);
        LC_LOG_INFO("[ScreenCaptureSession] isVDExisted {}", found ? "true" : "false");
        if (found) {
            listed();
            return;
        }
        self->checkTimer_.start(kVirtualDisplayCheckInterval, false, [weak, listed = std::move(listed)]() mutable {
            if (auto live = weak.lock())
                live->checkScreen(std::move(listed));
        });
    });
}

void ScreenCaptureSession::releaseVirtualDisplay()
{
    ++checkToken_;
    checkTimer_.stop();
    checks_ = 0;
    virtualDisplay_.reset();
}

} // namespace lc
