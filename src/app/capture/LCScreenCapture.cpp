#include "app/capture/LCScreenCapture.h"

#include "app/capture/RTCScreenCapturer.h"
#include "app/capture/ScreenRecorder.h"
#include "app/core/CaptureSettings.h"
#include "platform/foundation/Log.h"

#include <QGuiApplication>

#include <cmath>

namespace lc {

namespace {

constexpr const char* kSocketConnected = "SocketConnected";

int evenDown(double value)
{
    if (!std::isfinite(value) || value < 2)
        return 0;
    return static_cast<int>(std::min(value, 16384.0)) / 2 * 2;
}

} // namespace

std::shared_ptr<LCScreenCapture> LCScreenCapture::create(std::shared_ptr<ScreenSource> source)
{
    std::shared_ptr<LCScreenCapture> capture(new LCScreenCapture);
    std::weak_ptr<LCScreenCapture> weak = capture;
    capture->session_ = ScreenCaptureSession::create(source ? std::move(source) : ScreenRecorder::sessionSource(),
                                                     [weak](const CaptureSample& sample) {
                                                         if (auto self = weak.lock())
                                                             self->captureOutput(sample);
                                                     });
    return capture;
}

LCScreenCapture::~LCScreenCapture()
{
    stopScreenCapture();
}

QSize LCScreenCapture::encoderSize(QSizeF points, double devicePixelRatio, double scale)
{
    return QSize(evenDown(points.width() * devicePixelRatio * scale), evenDown(points.height() * devicePixelRatio * scale));
}

QSize LCScreenCapture::sizeFor(double scale) const
{
    const QScreen* main = QGuiApplication::primaryScreen();
    return main ? encoderSize(main->geometry().size(), main->devicePixelRatio(), scale) : QSize(0, 0);
}

QSize LCScreenCapture::encoderSizeNow() const
{
    std::lock_guard lock(mutex_);
    return encoderSize_;
}

std::shared_ptr<H264Encoder> LCScreenCapture::encoder() const
{
    std::lock_guard lock(mutex_);
    return h264Encoder_;
}

bool LCScreenCapture::createVirtualDisplay(QScreen* screen, QString* whyNot)
{
    std::weak_ptr<LCScreenCapture> weak = weak_from_this();
    return session_->createVirtualDisplay(screen, whyNot, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->startScreenCapture();
        self->isCapturing_ = true;
    });
}

void LCScreenCapture::replaceEncoder(QSize size)
{
    // The old encoder ends at once, also in the middle of a frame on the capture thread.
    std::shared_ptr<H264Encoder> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(h264Encoder_, H264Encoder::setUp(size.width(), size.height(), videoOutput));
        encoderSize_ = size;
    }
    if (old)
        old->invalidate();
}

void LCScreenCapture::startScreenCapture()
{
    const QSize size = sizeFor(kScale);
    const bool extended = session_->hasVirtualDisplay();
    std::weak_ptr<LCScreenCapture> weak = weak_from_this();
    session_->start(
        {extended, castScreen ? castScreen->name() : QString()},
        [size](const CaptureDisplay&) {
            StreamConfiguration configuration;
            configuration.pixelFormat = PixelFormat::NV12;
            configuration.width = size.width();
            configuration.height = size.height();
            configuration.minimumFrameIntervalRate = kStartFPS;
            return configuration;
        },
        [weak, extended](std::optional<CaptureDisplay> display) {
            auto self = weak.lock();
            if (self && display && extended && self->isExtendDisplayReady)
                NotificationCenter::defaultCenter().post(QString::fromLatin1(RTCScreenCapturer::kMoveToExtendDisplay));
        });
    startSound();
    observations_.add(QString::fromLatin1(kUpdateResolutionNotification), [weak](const Notification&) {
        if (auto self = weak.lock())
            self->updateResolution();
    });
    replaceEncoder(size);
    LC_LOG_INFO("[LCScreenCapture] encoding {}x{} for the board", size.width(), size.height());
}

void LCScreenCapture::startSound()
{
    std::weak_ptr<LCScreenCapture> weak = weak_from_this();
    if (!audioSource.isEmpty() && !recorder_.isRunning())
        recorder_.start(audioSource, {kAudioSampleRate, kAudioChannels}, [weak](const QByteArray& pcm) {
            if (auto self = weak.lock())
                self->audioOutputBytes(pcm);
        });
    observations_.clear();
    observations_.add(QString::fromLatin1(kSocketConnected), [weak](const Notification&) {
        if (auto self = weak.lock())
            self->startSendFrame();
    }, Delivery::PostingThread);
}

std::shared_ptr<VideoSource> LCScreenCapture::startEncodingFrames()
{
    encodesGivenFrames_ = true;
    startSound();
    auto source = std::make_shared<VideoSource>();
    std::weak_ptr<LCScreenCapture> weak = weak_from_this();
    source->setConsumer([weak](const PixelBuffer& frame) {
        if (auto self = weak.lock())
            self->encodeFrame(frame);
    });
    LC_LOG_INFO("[LCScreenCapture] encoding the frames of the cast's capture for the board");
    return source;
}

void LCScreenCapture::encodeFrame(const PixelBuffer& frame)
{
    if (!isCapturing_ || !frame.isValid())
        return;
    // Pictures of 4:2:0 have even sizes: an odd last row or column is left out.
    const QSize size(frame.width() / 2 * 2, frame.height() / 2 * 2);
    if (size.isEmpty())
        return;
    if (encoderSizeNow() != size) {
        LC_LOG_INFO("[LCScreenCapture] encoding {}x{} for the board", size.width(), size.height());
        replaceEncoder(size);
    }
    if (const std::shared_ptr<H264Encoder> current = encoder())
        current->encode(frame);
}

void LCScreenCapture::followDisplayChange()
{
    if (session_->isRunning() && !encodesGivenFrames_)
        startScreenCapture();
}

void LCScreenCapture::startSendFrame()
{
    LC_LOG_INFO("[LCScreenCapture] StartSendFrame");
    isCapturing_ = true;
}

void LCScreenCapture::updateResolution()
{
    // Given frames follow their capture's own size.
    if (encodesGivenFrames_)
        return;
    const int fps = captureFPS.load();
    isCapturing_ = fps != 0;
    const QSize size = sizeFor(captureScale.load() * kScale);
    if (const std::optional<CaptureDisplay>& display = session_->display(); display && session_->isRunning()) {
        StreamConfiguration configuration = session_->configuration();
        configuration.width = size.width();
        configuration.height = size.height();
        configuration.minimumFrameIntervalRate = fps;
        session_->update(configuration);
    }
    replaceEncoder(size);
    LC_LOG_INFO("[LCScreenCapture] encoding {}x{} at {} fps", size.width(), size.height(), fps);
}

void LCScreenCapture::stopScreenCapture()
{
    observations_.clear();
    session_->stop();
    recorder_.stop();
    isCapturing_ = false;
    std::shared_ptr<H264Encoder> encoder;
    {
        std::lock_guard lock(mutex_);
        encoder = h264Encoder_;
    }
    if (encoder)
        encoder->invalidate();
    session_->releaseVirtualDisplay();
}

void LCScreenCapture::captureOutput(const CaptureSample& sample)
{
    if (sample.numSamples != 1 || !sample.isValid || !sample.dataIsReady)
        return;
    if (!isExtendDisplayReady)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(RTCScreenCapturer::kDisableExtebdDisplay));
    if (!isCapturing_ || !sample.hasImageBuffer())
        return;
    if (const std::shared_ptr<H264Encoder> current = encoder())
        current->encode(sample.imageBuffer);
}

void LCScreenCapture::audioOutputBytes(const QByteArray& pcm)
{
    // The board keeps this computer's sound muted until it says otherwise.
    if (isHostAudioEnabled || !audioOutput)
        return;
    audioOutput(pcm);
}

} // namespace lc
