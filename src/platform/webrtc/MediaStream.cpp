#include "platform/webrtc/MediaStream.h"

#include <algorithm>

namespace lc {

void VideoSource::pushFrame(const PixelBuffer& frame)
{
    Consumer consumer;
    {
        std::lock_guard lock(mutex_);
        consumer = consumer_;
    }
    ++framesPushed_;
    if (consumer)
        consumer(fitted(frame));
}

PixelBuffer VideoSource::fitted(const PixelBuffer& frame)
{
    const QSize limit = outputLimit();
    if (limit.isEmpty() || !frame.isValid())
        return frame;
    const QSize size(frame.width(), frame.height());
    // Either way round: the limit's long side bounds the picture's long side.
    const QSize bound = (size.width() >= size.height()) == (limit.width() >= limit.height()) ? limit : limit.transposed();
    if (size.width() <= bound.width() && size.height() <= bound.height())
        return frame;
    QSize target = size.scaled(bound, Qt::KeepAspectRatio);
    // Encoders take even sizes only.
    target = QSize(std::max(2, target.width() & ~1), std::max(2, target.height() & ~1));
    PixelBuffer out(target.width(), target.height(), PixelFormat::BGRA);
    std::lock_guard lock(scalerMutex_);
    if (!scaler_)
        scaler_ = std::make_unique<PictureScaler>();
    if (!scaler_->scaleToBGRX(frame, out.mutablePlane(0), out.stride(0), target.width(), target.height()))
        return frame;
    out.setTimestampUs(frame.timestampUs());
    return out;
}

void VideoSource::adaptOutputFormat(int width, int height, int fps)
{
    {
        std::lock_guard lock(mutex_);
        limit_ = width > 0 && height > 0 ? QSize(width, height) : QSize();
    }
    setFrameRate(fps);
}

QSize VideoSource::outputLimit() const
{
    std::lock_guard lock(mutex_);
    return limit_;
}

void VideoSource::setConsumer(Consumer consumer)
{
    std::lock_guard lock(mutex_);
    consumer_ = std::move(consumer);
}

void VideoSource::setFrameRate(int fps)
{
    frameRate_ = fps > 0 ? fps : kDefaultFrameRate;
}

VideoTrack::VideoTrack(QString trackId, std::shared_ptr<VideoSource> source)
    : trackId_(std::move(trackId)), source_(std::move(source))
{
}

void VideoTrack::addRenderer(std::shared_ptr<VideoRenderer> renderer)
{
    std::lock_guard lock(mutex_);
    renderers_.push_back(std::move(renderer));
}

void VideoTrack::removeRenderer(const std::shared_ptr<VideoRenderer>& renderer)
{
    std::lock_guard lock(mutex_);
    renderers_.erase(std::remove(renderers_.begin(), renderers_.end(), renderer), renderers_.end());
}

void VideoTrack::deliver(const VideoFrame& frame)
{
    std::vector<std::shared_ptr<VideoRenderer>> renderers;
    {
        std::lock_guard lock(mutex_);
        renderers = renderers_;
    }
    if (!enabled_)
        return;
    for (const auto& renderer : renderers)
        renderer->renderFrame(&frame);
}

void AudioTrack::setEnabled(bool enabled)
{
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
        listener = listener_;
    }
    if (listener)
        listener(enabled);
}

void AudioTrack::setEnabledListener(std::function<void(bool)> listener)
{
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

} // namespace lc
