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
        consumer(frame);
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
