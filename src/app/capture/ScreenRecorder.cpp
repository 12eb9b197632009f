#include "app/capture/ScreenRecorder.h"

#include "app/core/AppNotifications.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace lc {

std::shared_ptr<ScreenRecorder> ScreenRecorder::create(std::shared_ptr<ScreenSource> source)
{
    return std::shared_ptr<ScreenRecorder>(new ScreenRecorder(std::move(source)));
}

namespace {

std::mutex sessionSourceMutex;
std::shared_ptr<ScreenSource> sessionScreenSource;

} // namespace

void ScreenRecorder::setSessionSource(std::shared_ptr<ScreenSource> source)
{
    std::lock_guard lock(sessionSourceMutex);
    sessionScreenSource = std::move(source);
}

std::shared_ptr<ScreenSource> ScreenRecorder::sessionSource()
{
    std::lock_guard lock(sessionSourceMutex);
    if (!sessionScreenSource)
        sessionScreenSource = ScreenSource::create();
    return sessionScreenSource;
}

std::shared_ptr<ScreenSource> ScreenRecorder::sessionSourceIfSet()
{
    std::lock_guard lock(sessionSourceMutex);
    return sessionScreenSource;
}

std::shared_ptr<ScreenRecorder> ScreenRecorder::make()
{
    return create(sessionSource());
}

ScreenRecorder::ScreenRecorder(std::shared_ptr<ScreenSource> source)
    : source_(std::move(source)),
      captureEngine_(source_),
      webrtcFrameQueue_(QString::fromLatin1(kFrameQueueLabel)),
      frameGate_(std::make_shared<FrameGate>()),
      frameClock_(&captureClockNowNs)
{
    frameGate_->recorder = this;
}

ScreenRecorder::~ScreenRecorder()
{
    // Owners stop a recorder before they drop it; a stream that still runs keeps its frames from now
    // on, and a resend still queued only updates fields of this object, so let it run before they go.
    {
        std::lock_guard lock(frameGate_->mutex);
        frameGate_->recorder = nullptr;
    }
    webrtcFrameQueue_.sync([] {});
}

void ScreenRecorder::setFrameClock(std::function<qint64()> nowNs)
{
    std::lock_guard lock(frameGate_->mutex);
    frameClock_ = std::move(nowNs);
}

void ScreenRecorder::applyContent(const ShareableContent& content)
{
    availableDisplays_ = content.displays;
    allWindows_ = content.windows;
    allWindowsListedAtNs_ = content.windowsListedAtNs;
    const auto windows = filterWindows(content.windows);
    if (windows != availableWindows_)
        availableWindows_ = windows;
    availableApps_ = content.applications;
    windowsAvailable_ = content.windowsAvailable;
}

void ScreenRecorder::refreshAvailableContent(std::function<void()> done)
{
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    const quint64 generation = generation_;
    source_->getShareableContent(true, true, [weak, generation, done](std::optional<ShareableContent> content,
                                                                       const CaptureError& error) {
        auto self = weak.lock();
        if (self && self->generation_ == generation) {
            if (content) {
                self->applyContent(*content);
            } else {
                LC_LOG_ERROR("[ScreenRecorder] Failed to get the shareable content: {}", error.description);
                NotificationCenter::defaultCenter().post(notifications::kCloseAllAlertview);
            }
        }
        if (done)
            done();
    });
}

void ScreenRecorder::adaptOutputFormat(QSize size, int fps)
{
    if (!videoSource)
        return;
    // The stream is configured at this size already; the source only learns what to expect.
    adaptedOutputSize_ = size;
    LC_LOG_DEBUG("[ScreenRecorder] output format {}x{} at {} fps", size.width(), size.height(), fps);
}

void ScreenRecorder::updateCaptureStream(std::function<void()> done)
{
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    const quint64 generation = generation_;
    source_->getShareableContent(false, true, [weak, generation, done](std::optional<ShareableContent> content,
                                                                        const CaptureError& error) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) {
            if (done)
                done();
            return;
        }
        if (!content) {
            LC_LOG_ERROR("[ScreenRecorder] Failed to get the shareable content: {}", error.description);
            if (done)
                done();
            return;
        }
        const auto windows = self->filterWindows(content->windows);
        const auto& home = HomeManger::shared();
        if (!home.currentMirrorContent) {
            if (done)
                done();
            return;
        }
        const quint32 id = home.currentMirrorContent->id();
        // The engine updates of every match, one after the other.
        auto updates = std::make_shared<std::vector<std::pair<StreamConfiguration, ContentFilter>>>();
        if (home.mirrorContentType == MirrorContentType::screen) {
            for (const CaptureDisplay& display : content->displays) {
                if (display.displayID != id)
                    continue;
                self->selectedDisplay_ = display;
                if (self->captureType_ != CaptureType::display)
                    continue;
                const QSize size = self->getFrameSize();
                const auto configuration = self->streamConfiguration();
                if (auto filter = self->contentFilter()) {
                    self->adaptOutputFormat(size, captureFPS);
                    updates->emplace_back(configuration, *filter);
                }
            }
        } else {
            for (const CaptureWindow& window : windows) {
                if (window.windowID != id)
                    continue;
                const QSize size = self->getFrameSize();
                const auto configuration = self->streamConfiguration();
                if (auto filter = self->contentFilter()) {
                    self->adaptOutputFormat(size, captureFPS);
                    updates->emplace_back(configuration, *filter);
                }
            }
        }
        auto step = std::make_shared<std::function<void(size_t)>>();
        *step = [weak, updates, step, done](size_t index) {
            auto live = weak.lock();
            if (!live || index >= updates->size()) {
                if (done)
                    done();
                *step = nullptr; // ends the cycle through the captured pointer
                return;
            }
            const auto& [configuration, filter] = (*updates)[index];
            live->captureEngine_.update(configuration, filter, [step, index] {
                if (*step)
                    (*step)(index + 1);
            });
        };
        (*step)(0);
    });
}

void ScreenRecorder::hasCapturePermission(std::function<void(bool)> answer)
{
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    const quint64 generation = generation_;
    source_->getShareableContent(false, true, [weak, generation, answer](std::optional<ShareableContent> content,
                                                                          const CaptureError&) {
        auto self = weak.lock();
        // A stop in between answers no: whatever asked belongs to a capture that is over.
        answer(self && self->generation_ == generation && content.has_value());
    });
}

QString ScreenRecorder::windowDisplayName(const CaptureWindow& window)
{
    const bool hasTitle = !window.title.isEmpty();
    if (window.owningApplication) {
        const QString& app = window.owningApplication->applicationName;
        return hasTitle ? app + QStringLiteral(": ") + window.title : app + QStringLiteral(": ") + QString::number(window.windowID);
    }
    return hasTitle ? window.title : QString();
}

namespace {

std::atomic<int> stopsUnderWayCount{0};

} // namespace

int ScreenRecorder::stopsUnderWay()
{
    return stopsUnderWayCount;
}

void ScreenRecorder::stop(std::function<void()> done)
{
    // Every wait of an earlier call (the content of a start, a check, a refresh) now comes to nothing.
    ++generation_;
    ++stopsUnderWayCount;
    done = [done = std::move(done)] {
        if (done)
            done();
        --stopsUnderWayCount;
    };
    stopAllowListMonitoring();
    endVirtualDisplay();
    outputSuspended = false;
    isCapturing_ = false;
    resendTimer_.stop();
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    captureEngine_.stopCapture([weak, done] {
        auto self = weak.lock();
        if (!self) {
            if (done)
                done();
            return;
        }
        if (self->videoCapturer_)
            self->videoCapturer_->setDelegate(nullptr);
        self->videoCapturer_.reset();
        {
            std::lock_guard lock(self->frameGate_->mutex);
            self->frameCapturer_.reset();
        }
        auto closure = std::move(self->onSafeToDisconnect);
        self->onSafeToDisconnect = nullptr;
        MainQueue::async([closure] {
            if (closure)
                closure();
        });
        self->isRunning_ = false;
        if (self->startState_ != StartState::idle && self->startState_ != StartState::ended)
            self->endStart();
        if (done)
            done();
    });
}

void ScreenRecorder::startAllowListMonitoring()
{
    if (allowListMonitoring_)
        return;
    allowListMonitoring_ = true;
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    NotificationCenter::defaultCenter().addObserver(this, notifications::kAllowListSettingChanged, [weak](const Notification&) {
        if (auto self = weak.lock())
            self->refreshAllowListFilter();
    });
    allowListSafetyTimer_.start(kAllowListSafetyInterval, true, [weak] {
        if (auto self = weak.lock())
            self->refreshAllowListFilter();
    });
}

void ScreenRecorder::stopAllowListMonitoring()
{
    if (!allowListMonitoring_)
        return;
    allowListMonitoring_ = false;
    NotificationCenter::defaultCenter().removeObserver(this, notifications::kAllowListSettingChanged);
    allowListSafetyTimer_.stop();
}

void ScreenRecorder::refreshAllowListFilter(std::function<void(bool)> done)
{
    auto answer = [done](bool restarted) {
        if (done)
            done(restarted);
    };
    if (!isRunning_ || captureType_ != CaptureType::display) {
        answer(false);
        return;
    }
    if (!HomeManger::shared().isAllowListEnable()) {
        // Switched off: the stream gets the filter without exclusions, so that what the list kept out
        // shows again from the next frame, not only after the cast restarts.
        const auto filter = contentFilter();
        if (!filter) {
            answer(false);
            return;
        }
        lastExcludedBundleIDs.clear();
        captureEngine_.update(streamConfiguration(), *filter, [answer] { answer(false); });
        return;
    }
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    const quint64 generation = generation_;
    source_->getShareableContent(false, true, [weak, generation, answer](std::optional<ShareableContent> content,
                                                                          const CaptureError& error) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || !self->isRunning_) {
            answer(false);
            return;
        }
        if (!content) {
            LC_LOG_ERROR("[ScreenRecorder] Failed to refresh allow list filter: {}", error.description);
            answer(false);
            return;
        }
        self->availableApps_ = content->applications;
        self->allWindows_ = content->windows;
        self->allWindowsListedAtNs_ = content->windowsListedAtNs;
        self->filterWindows(content->windows);
        const auto filter = self->contentFilter();
        if (!filter) {
            answer(false);
            return;
        }
        std::set<QString> excluded;
        for (const CaptureApplication& app : self->excludedApps())
            excluded.insert(app.bundleIdentifier);
        const bool nothingNew = std::includes(self->lastExcludedBundleIDs.begin(), self->lastExcludedBundleIDs.end(),
                                              excluded.begin(), excluded.end());
        self->lastExcludedBundleIDs = excluded;
        if (nothingNew) {
            LC_LOG_DEBUG("[AllowList] pushing updated filter to stream");
            self->captureEngine_.update(self->streamConfiguration(), *filter, [answer] { answer(false); });
            return;
        }
        LC_LOG_DEBUG("[AllowList] new exclusion detected, requesting stream restart");
        // The running stream hides the newly excluded windows at once; the restart follows.
        std::weak_ptr<ScreenRecorder> again = self;
        self->captureEngine_.update(self->streamConfiguration(), *filter, [again, generation, answer] {
            auto live = again.lock();
            if (!live || live->generation_ != generation) {
                answer(false);
                return;
            }
            live->requestFilterRestart([answer] { answer(true); });
        });
    });
}

void ScreenRecorder::requestFilterRestart(std::function<void()> done)
{
    if (!isRunning_) {
        if (done)
            done();
        return;
    }
    pendingFilterRestart = true;
    captureEngine_.stopCapture(std::move(done));
}

} // namespace lc
