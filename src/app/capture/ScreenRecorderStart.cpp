// ScreenRecorder::start(): resolve the chosen content, build the filter, then consume the engine's
// samples until the capture ends, starting a new stream when a new filter was asked for.

#include "app/capture/ScreenRecorder.h"

#include "app/core/AppNotifications.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace lc {

const char* ScreenRecorder::endedDescriptionKey(CaptureError::Reason reason)
{
    switch (reason) {
    case CaptureError::Reason::cancelledByUser: return "ScreenShareCancelledDescription";
    case CaptureError::Reason::refusedByDesktop: return "ScreenShareRefusedDescription";
    case CaptureError::Reason::endedByDesktop: return "ScreenShareEndedDescription";
    case CaptureError::Reason::failed: break;
    }
    return "ScreenShareFailedDescription";
}

void ScreenRecorder::setStartState(StartState state)
{
    startState_ = state;
}

void ScreenRecorder::endStart()
{
    setStartState(StartState::ended);
    auto ended = std::move(startEnded_);
    startEnded_ = nullptr;
    if (ended)
        ended();
}

void ScreenRecorder::start(std::function<void()> ended)
{
    // A capture runs, or a start still waits for the content list: a second one is turned away.
    if (isRunning_ || startState_ == StartState::resolving) {
        if (ended)
            ended();
        return;
    }
    startEnded_ = std::move(ended);
    NotificationCenter::defaultCenter().post(kMoveFloatingBarToDisplay);
    const HomeManger& home = HomeManger::shared();
    captureType_ = home.mirrorContentType == MirrorContentType::screen ? CaptureType::display : CaptureType::window;
    const quint64 generation = generation_;
    if (!home.currentMirrorContent) {
        buildAndRun(generation);
        return;
    }
    LC_LOG_DEBUG("[ScreenRecorder] {}{}",
                 captureType_ == CaptureType::window ? "mirrorWindow.displayID == " : "mirrorDisplay.displayID == ",
                 home.currentMirrorContent->id());
    setStartState(StartState::resolving);
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    source_->getShareableContent(false, true, [weak, generation](std::optional<ShareableContent> content,
                                                                  const CaptureError& error) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return; // stopped while waiting; stop() ended this start
        if (content)
            self->resolveContent(generation, *content);
        else
            LC_LOG_ERROR("[ScreenRecorder] Failed to get the shareable content: {}", error.description);
        self->buildAndRun(generation);
    });
}

void ScreenRecorder::resolveContent(quint64, const ShareableContent& content)
{
    applyContent(content);
    const HomeManger& home = HomeManger::shared();
    if (!home.currentMirrorContent)
        return;
    const quint32 id = home.currentMirrorContent->id();
    // The whole list is walked; the last match wins.
    if (captureType_ == CaptureType::display) {
        for (const CaptureDisplay& display : availableDisplays_) {
            const bool extended = id == 0 && display.name == QLatin1String(kExtendedDisplayName);
            if (extended || (id != 0 && display.displayID == id))
                selectedDisplay_ = display;
        }
    } else if (!windowsAvailable_ && id == 0) {
        // A desktop that lists no windows lets the user pick the window in its own dialog when the
        // stream starts: the filter names none.
        selectedWindow_ = CaptureWindow{};
    } else {
        for (const CaptureWindow& window : availableWindows_)
            if (window.windowID == id)
                selectedWindow_ = window;
    }
}

void ScreenRecorder::buildAndRun(quint64 generation)
{
    setStartState(StartState::building);
    const StreamConfiguration configuration = streamConfiguration();
    const auto filter = contentFilter();
    if (!filter) {
        isRunning_ = false;
        LC_LOG_DEBUG("[ScreenRecorder] startCapture start fail");
        NotificationCenter::defaultCenter().post(notifications::kCloseCastView);
        endStart();
        return;
    }
    isRunning_ = true;
    isCapturing_ = true;
    lastExcludedBundleIDs.clear();
    for (const CaptureApplication& app : excludedApps())
        lastExcludedBundleIDs.insert(app.bundleIdentifier);
    startAllowListMonitoring();
    if (captureType_ == CaptureType::display)
        adaptOutputFormat(getFrameSize(), captureFPS);
    if (!videoSource)
        LC_LOG_INFO("[ScreenRecorder] capturing without a video source: frames go nowhere");
    videoCapturer_ = std::make_shared<RTCVideoCapturer>(videoSource);
    {
        std::lock_guard lock(frameGate_->mutex);
        frameCapturer_ = videoCapturer_;
    }
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    resendTimer_.start(kResendInterval, true, [weak] {
        if (auto self = weak.lock())
            self->resendLastFrame();
    });
    runCaptureLoop(generation, configuration, *filter);
}

void ScreenRecorder::runCaptureLoop(quint64 generation, StreamConfiguration configuration, ContentFilter filter)
{
    if (!isCapturing_) {
        endStart();
        return;
    }
    setStartState(StartState::running);
    pendingFilterRestart = false;
    // Frames go out from the stream's thread (takeStreamSample); what the loop must see comes here.
    CaptureEngine::FrameTap tap = [gate = frameGate_, generation](const CaptureSample& sample) {
        std::lock_guard lock(gate->mutex);
        return gate->recorder && gate->recorder->takeStreamSample(generation, sample);
    };
    takeNext(generation, captureEngine_.startCapture(configuration, filter, std::move(tap)));
}

void ScreenRecorder::takeNext(quint64 generation, std::shared_ptr<SampleStream> samples)
{
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    samples->next([weak, generation, samples](const SampleStream::Element& element) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return;
        if (const auto* end = std::get_if<SampleStream::End>(&element)) {
            self->streamEnded(generation, end->error);
            return;
        }
        const auto& sample = std::get<CaptureSample>(element);
        if (sample.numSamples != 1 || !sample.isValid || !sample.dataIsReady) {
            // The capture ends here. Its stream is stopped too, so that samples nobody takes any
            // more do not pile up until the owner stops the recorder.
            LC_LOG_WARN("[ScreenRecorder] unusable sample, capture ends");
            self->captureEngine_.stopCapture({});
            self->endStart();
            return;
        }
        if (!self->isCapturing_) {
            self->endStart();
            return;
        }
        if (!self->outputSuspended)
            self->displayFrame(sample);
        self->takeNext(generation, samples);
    });
}

void ScreenRecorder::streamEnded(quint64 generation, const std::optional<CaptureError>& error)
{
    if (error) {
        LC_LOG_ERROR("[ScreenRecorder] error: {}", error->description);
        isRunning_ = false;
        // The cast closes; the user reads why, since it was not their stop.
        const QString told = Localization::localized(QString::fromLatin1(endedDescriptionKey(error->reason)));
        LC_LOG_INFO("[ScreenRecorder] the user reads: {}", told);
        HomeManger::showToast(told);
        NotificationCenter::defaultCenter().post(notifications::kCloseCastView);
        endStart();
        return;
    }
    if (!isCapturing_ || !pendingFilterRestart) {
        endStart();
        return;
    }
    const auto filter = contentFilter();
    if (!filter) {
        endStart();
        return;
    }
    setStartState(StartState::restarting);
    LC_LOG_DEBUG("[AllowList] restarting capture stream with updated filter");
    const StreamConfiguration configuration = streamConfiguration();
    outputSuspended = false;
    runCaptureLoop(generation, configuration, *filter);
}

} // namespace lc
