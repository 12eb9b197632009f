#include "camera-extension/cameraDeviceSource.h"

#include "camera-extension/FatalError.h"
#include "camera-extension/cameraStreamSink.h"
#include "camera-extension/cameraStreamSource.h"
#include "camera-extension/VirtualDeviceProperties.h"
#include "platform/foundation/Log.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace lc {

using namespace cmio;

cameraDeviceSource::cameraDeviceSource(const std::string& localizedName, const NamedImageLoader& loadImage,
    HostClock& clock)
    : clock_(clock)
{
    _timerQueue = std::make_unique<SerialQueue>(QStringLiteral("timerQueue"));
    image = loadImage(QString::fromLatin1(kPlaceholderImageName));

    const std::string uuid = makeUUIDString();
    device = ExtensionDevice::make(localizedName, uuid, uuid, this);

    _videoDescription = VideoFormatDescription::make(kPixelFormat, kWidth, kHeight);
    if (!_videoDescription)
        fatalError("cannot describe the camera's video format");
    _bufferPool = std::make_unique<ImageBufferPool>(kWidth, kHeight, _videoDescription->pixelFormat);

    const auto streamFormat = std::make_shared<const StreamFormat>(
        StreamFormat{*_videoDescription, frameDuration(), frameDuration(), {}});
    _bufferAuxAttributes = kPoolAllocationThreshold;

    _streamSource = std::make_unique<cameraStreamSource>(kSourceStreamName, makeUUIDString(), streamFormat, device.get());
    _streamSink = std::make_unique<cameraStreamSink>(kSinkStreamName, makeUUIDString(), streamFormat, device.get());

    // The source stream first, so that clients find it at index 0 and the sink at index 1.
    for (const auto& stream : {_streamSource->stream, _streamSink->stream})
        if (auto error = device->addStream(stream))
            fatalError("Failed to add stream: " + error->localizedDescription);
}

cameraDeviceSource::~cameraDeviceSource()
{
    alive_.reset();
    std::lock_guard lock(mutex_);
    if (_timer)
        _timer->cancel();
    if (retryTimer_)
        retryTimer_->cancel();
}

void cameraDeviceSource::startStreaming()
{
    if (!_bufferPool)
        return;
    ++_streamingCounter;

    std::lock_guard lock(mutex_);
    if (_timer)
        _timer->cancel();
    _timer.reset();
    if (!image || image->isNull())
        return; // counted, but there is no picture to send
    // Drawn once, mirrored and stretched to the frame; a tick copies it only into a pool buffer that does
    // not hold it yet, so a new consumer costs neither a drawing nor copies.
    if (!placeholder_) {
        placeholder_ = std::make_shared<Placeholder>();
        placeholder_->frame = placeholderFrame(*image);
    }
    _timer = clock_.startTimer(*_timerQueue, clock_.nowNs(), frameDuration(),
        [this, placeholder = placeholder_] { sendPlaceholderFrame(*placeholder); });
}

void cameraDeviceSource::stopStreaming()
{
    if (_streamingCounter.load() >= 2) {
        --_streamingCounter;
        return;
    }
    _streamingCounter = 0;
    std::lock_guard lock(mutex_);
    if (_timer) {
        _timer->cancel();
        _timer.reset();
    }
}

bool cameraDeviceSource::isPlaceholderTimerRunning() const
{
    std::lock_guard lock(mutex_);
    return _timer != nullptr;
}

QImage cameraDeviceSource::placeholderFrame(const QImage& picture)
{
    // BGRA in memory with premultiplied alpha is Qt's ARGB32_Premultiplied on a little-endian machine.
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    if (painter.isActive()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Mirrored left to right, as a camera facing the user shows itself.
        painter.translate(kWidth, 0);
        painter.scale(-1, 1);
        painter.drawImage(QRectF(0, 0, kWidth, kHeight), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return frame;
}

void cameraDeviceSource::sendPlaceholderFrame(Placeholder& placeholder)
{
    if (sinkStarted.load())
        return;
    const auto [result, buffer] = _bufferPool->createBuffer(_bufferAuxAttributes);
    if (result != ImageBufferPool::Result::success)
        LC_LOG_ERROR("[cameraDeviceSource] out of pixel buffers {}", static_cast<int>(result));
    if (!buffer)
        return;

    // Only the placeholder ticks write into the pool's buffers, so one that got the picture before still
    // holds it.
    const QImage& frame = placeholder.frame;
    std::uint8_t* pixels = buffer->mutableBaseAddress();
    auto& filled = placeholder.filled;
    const bool holdsIt = std::find(filled.begin(), filled.end(), buffer.get()) != filled.end();
    if (pixels && !holdsIt) {
        const int height = std::min(buffer->height(), frame.height());
        const auto rowBytes = static_cast<std::size_t>(std::min(buffer->bytesPerRow(), int(frame.bytesPerLine())));
        for (int row = 0; row < height; ++row)
            std::memcpy(pixels + static_cast<std::size_t>(row) * buffer->bytesPerRow(), frame.constScanLine(row), rowBytes);
        filled.push_back(buffer.get());
    }

    const MediaTime presentation = clock_.now();
    const auto sample = SampleBuffer::makeReady(buffer, *_videoDescription,
        SampleTiming{MediaTime::invalid(), presentation, MediaTime::invalid()});
    if (!sample)
        return;
    _streamSource->stream->sendSampleBuffer(sample, 0, presentation.nanoseconds().value_or(0));
}

void cameraDeviceSource::startStreamingSink(ClientRef client)
{
    sinkStarted = true;
    {
        std::lock_guard lock(mutex_);
        sinkClient_ = std::move(client);
        reportedBadTime_ = false;
        // One loop at most: a loop still running picks up the new client with its next consume.
        if (consumeOutstanding_)
            return;
        consumeOutstanding_ = true;
    }
    requestConsume();
}

void cameraDeviceSource::stopStreamingSink()
{
    sinkStarted = false;
    std::lock_guard lock(mutex_);
    if (retryTimer_) {
        // A paced retry that has not asked yet ends the loop here; a consume already asked for ends it in
        // consumeBuffer().
        retryTimer_->cancel();
        retryTimer_.reset();
        consumeOutstanding_ = false;
    }
}

void cameraDeviceSource::requestConsume()
{
    ClientRef client;
    {
        std::lock_guard lock(mutex_);
        retryTimer_.reset();
        client = sinkClient_;
    }
    std::weak_ptr<int> alive = alive_;
    _streamSink->stream->consumeSampleBufferFromClient(client,
        [this, alive](SampleBufferRef buffer, std::uint64_t sequence, std::uint32_t discontinuity, bool more,
            std::optional<ExtensionError> error) {
            if (!alive.expired())
                consumeBuffer(std::move(buffer), sequence, discontinuity, more, std::move(error));
        });
}

void cameraDeviceSource::consumeBuffer(SampleBufferRef buffer, std::uint64_t sequenceNumber, std::uint32_t,
    bool, std::optional<ExtensionError> error)
{
    const std::uint64_t now = clock_.nowNs();
    if (buffer) {
        const ScheduledOutput output{sequenceNumber, now};
        if (_streamingCounter.load() != 0) {
            // The host time must be a non-negative number of nanoseconds; a buffer without one goes out at
            // the time it was taken.
            auto hostTime = buffer->presentationTimeStamp().nanoseconds();
            if (!hostTime) {
                std::lock_guard lock(mutex_);
                if (!reportedBadTime_) {
                    reportedBadTime_ = true;
                    LC_LOG_ERROR("[cameraDeviceSource] sink buffer without a usable presentation time; "
                                 "sending it at the host time");
                }
            }
            _streamSource->stream->sendSampleBuffer(buffer, 0, hostTime.value_or(now));
        }
        _streamSink->stream->notifyScheduledOutputChanged(output);
    }

    {
        std::lock_guard lock(mutex_);
        if (!sinkStarted.load()) {
            consumeOutstanding_ = false;
            return;
        }
        if (!buffer && error) {
            // A failing client would otherwise be asked again at once, over and over: wait a frame first.
            std::weak_ptr<int> alive = alive_;
            retryTimer_ = clock_.startTimer(*_timerQueue, now + frameDuration().nanoseconds().value_or(0),
                MediaTime::invalid(), [this, alive] {
                    if (alive.expired())
                        return;
                    {
                        std::lock_guard lock(mutex_);
                        if (!sinkStarted.load() || !retryTimer_) {
                            consumeOutstanding_ = false;
                            return;
                        }
                    }
                    requestConsume();
                });
            return;
        }
    }
    requestConsume();
}

PropertySet cameraDeviceSource::availableProperties() const
{
    return virtualDevicePropertyNames();
}

ExtensionProperties cameraDeviceSource::deviceProperties(const PropertySet& properties)
{
    return virtualDeviceProperties(properties, kModel);
}

std::optional<ExtensionError> cameraDeviceSource::setDeviceProperties(const ExtensionProperties&)
{
    return std::nullopt;
}

} // namespace lc
