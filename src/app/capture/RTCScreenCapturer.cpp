#include "app/capture/RTCScreenCapturer.h"

#include "app/capture/ScreenRecorder.h"
#include "app/core/CaptureSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QGuiApplication>

#include <cmath>

namespace lc {

namespace {

// A pixel count of a 4:2:0 picture: whole, even, at least 2.
int evenPixels(double value)
{
    if (!std::isfinite(value) || value < 2)
        return 2;
    return std::max(2, static_cast<int>(std::lround(value / 2.0)) * 2);
}

} // namespace

std::shared_ptr<RTCScreenCapturer> RTCScreenCapturer::create(std::shared_ptr<VideoSource> videoSource,
                                                             std::shared_ptr<ScreenSource> source)
{
    std::shared_ptr<RTCScreenCapturer> capturer(new RTCScreenCapturer(std::move(videoSource)));
    std::weak_ptr<RTCScreenCapturer> weak = capturer;
    capturer->session_ = ScreenCaptureSession::create(source ? std::move(source) : ScreenRecorder::sessionSource(),
                                                      [weak](const CaptureSample& sample) {
                                                          if (auto self = weak.lock())
                                                              self->captureOutput(sample);
                                                      });
    return capturer;
}

RTCScreenCapturer::RTCScreenCapturer(std::shared_ptr<VideoSource> videoSource) : videoSource_(std::move(videoSource)) {}

RTCScreenCapturer::~RTCScreenCapturer()
{
    session_->stop();
}

double RTCScreenCapturer::nextScaleFactor(double scaleFactor, int height, double captureScale)
{
    if (!(captureScale > 0))
        return scaleFactor;
    const double lines = height / captureScale;
    const double slack = 2.0 / captureScale;
    if (scaleFactor != 1.0 && lines < kMaximumFrameHeight - slack)
        return 1.0;
    if (lines > kMaximumFrameHeight + slack)
        return scaleFactor * kMaximumFrameHeight / lines;
    return scaleFactor;
}

double RTCScreenCapturer::screenScaleFactor() const
{
    std::lock_guard lock(mutex_);
    return screenScaleFactor_;
}

int RTCScreenCapturer::frameHeight() const
{
    std::lock_guard lock(mutex_);
    return frameHeight_;
}

StreamConfiguration RTCScreenCapturer::configuration(const CaptureDisplay& display) const
{
    const double scale = screenScaleFactor() * captureScale.load();
    StreamConfiguration configuration;
    configuration.pixelFormat = PixelFormat::NV12;
    configuration.width = evenPixels(display.frame.width() * scale);
    configuration.height = evenPixels(display.frame.height() * scale);
    configuration.minimumFrameIntervalRate = captureFPS.load();
    configuration.queueDepth = 3;
    return configuration;
}

bool RTCScreenCapturer::createVirtualDisplay(QScreen* screen, QString* whyNot)
{
    std::weak_ptr<RTCScreenCapturer> weak = weak_from_this();
    return session_->createVirtualDisplay(screen, whyNot, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->startScreenCapture();
        self->isCapturing_ = true;
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kMoveToExtendDisplay));
    });
}

void RTCScreenCapturer::startScreenCapture()
{
    startCapture(true);
}

void RTCScreenCapturer::followDisplayChange()
{
    if (session_->isRunning())
        startCapture(false);
}

void RTCScreenCapturer::startCapture(bool reportsResolution)
{
    {
        std::lock_guard lock(mutex_);
        screenScaleFactor_ = 1.0;
        videoCapturer_ = std::make_shared<RTCVideoCapturer>(videoSource_);
    }
    if (videoSource_)
        videoSource_->setFrameRate(captureFPS.load());
    const bool extended = isExtendDisplayEnable;
    QPointer<QScreen> screen = castScreen;
    std::weak_ptr<RTCScreenCapturer> weak = weak_from_this();
    session_->start(
        {extended, screen ? screen->name() : QString()},
        [weak](const CaptureDisplay& display) {
            auto self = weak.lock();
            return self ? self->configuration(display) : StreamConfiguration{};
        },
        [weak, extended, screen, reportsResolution](std::optional<CaptureDisplay> display) {
            auto self = weak.lock();
            if (!self || !display || !self->reportResolution || !reportsResolution)
                return;
            // The board places touches in the points of the screen it is shown.
            if (extended) {
                for (QScreen* candidate : QGuiApplication::screens())
                    if (candidate->name() == QLatin1String(ScreenCaptureSession::kExtendedDisplayName))
                        self->reportResolution(candidate->geometry().width(), candidate->geometry().height());
            } else if (screen) {
                self->reportResolution(screen->geometry().width(), screen->geometry().height());
            }
        });
    isCapturing_ = true;
    observations_.clear();
    observations_.add(QString::fromLatin1(kUpdateResolutionNotification), [weak](const Notification&) {
        if (auto self = weak.lock())
            self->updateResolution();
    });
}

void RTCScreenCapturer::stopScreenCapture()
{
    observations_.clear();
    session_->stop();
    isCapturing_ = false;
    session_->releaseVirtualDisplay();
}

void RTCScreenCapturer::updateResolution()
{
    isCapturing_ = captureFPS.load() != 0;
    if (videoSource_)
        videoSource_->setFrameRate(captureFPS.load());
    if (const std::optional<CaptureDisplay>& display = session_->display(); display && session_->isRunning()) {
        const StreamConfiguration next = configuration(*display);
        LC_LOG_INFO("[RTCScreenCapturer] capture size {}x{} at {} fps", next.width, next.height, next.minimumFrameIntervalRate);
        session_->update(next);
    }
}

void RTCScreenCapturer::captureOutput(const CaptureSample& sample)
{
    if (sample.numSamples != 1 || !sample.isValid || !sample.dataIsReady)
        return;
    if (!isExtendDisplayReady)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kDisableExtebdDisplay));
    if (!isCapturing_ || !sample.hasImageBuffer())
        return;
    const int height = sample.imageBuffer.height();
    bool rescale = false;
    std::shared_ptr<RTCVideoCapturer> capturer;
    {
        std::lock_guard lock(mutex_);
        capturer = videoCapturer_;
        if (height != frameHeight_) {
            frameHeight_ = height;
            const double next = nextScaleFactor(screenScaleFactor_, height, captureScale.load());
            rescale = next != screenScaleFactor_;
            screenScaleFactor_ = next;
        }
    }
    // The stream is reconfigured from the main thread, where every other change of it is made.
    if (rescale) {
        std::weak_ptr<RTCScreenCapturer> weak = weak_from_this();
        MainQueue::async([weak] {
            if (auto self = weak.lock())
                self->updateResolution();
        });
    }
    // The frame that asked for a new scale still goes out.
    if (capturer)
        capturer->captureFrame(sample.imageBuffer);
}

} // namespace lc
