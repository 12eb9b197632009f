#pragma once

// Tracks and streams of a call. A local video track is fed by its VideoSource; a remote video track
// hands every decoded frame to its renderers on the engine's thread.

#include "platform/media/PictureScaler.h"
#include "platform/media/PixelBuffer.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lc {

// One decoded frame. `pixelBuffer` is invalid when the engine produced a picture that is not a
// PixelBuffer; `bufferType` then names what it was.
struct VideoFrame {
    PixelBuffer pixelBuffer;
    QString bufferType = QStringLiteral("PixelBuffer");
    qint64 timeStampNs = 0;
};

class VideoRenderer {
public:
    virtual ~VideoRenderer() = default;
    virtual void setSize(int width, int height) = 0;
    // May be called with nothing when the engine drops a frame.
    virtual void renderFrame(const VideoFrame* frame) = 0;
};

// Where the owner's capturer puts frames; the engine installs the consumer when the track is sent.
class VideoSource {
public:
    using Consumer = std::function<void(const PixelBuffer&)>;
    // What the engine assumes until the owner gives its capture rate.
    static constexpr int kDefaultFrameRate = 30;

    void pushFrame(const PixelBuffer& frame);
    void setConsumer(Consumer consumer);
    qint64 framesPushed() const { return framesPushed_; }

    // Frames per second the owner captures at. Encoders plan their rate control and key frames on it;
    // zero or less stands for the default.
    void setFrameRate(int fps);
    int frameRate() const { return frameRate_; }

    // The largest picture the source hands on, either way round (a portrait picture fits 1080 x 1920
    // as well as 1920 x 1080), and the rate: a larger picture is scaled down to fit, keeping its shape;
    // a smaller one goes on as it is. A size of zero or less lets every picture through.
    void adaptOutputFormat(int width, int height, int fps);
    QSize outputLimit() const;

private:
    PixelBuffer fitted(const PixelBuffer& frame);

    mutable std::mutex mutex_;
    Consumer consumer_;
    QSize limit_;
    std::mutex scalerMutex_;
    std::unique_ptr<PictureScaler> scaler_;
    std::atomic<qint64> framesPushed_{0};
    std::atomic<int> frameRate_{kDefaultFrameRate};
};

class VideoTrack {
public:
    VideoTrack(QString trackId, std::shared_ptr<VideoSource> source);
    const QString& trackId() const { return trackId_; }
    const std::shared_ptr<VideoSource>& source() const { return source_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // The track keeps its renderers.
    void addRenderer(std::shared_ptr<VideoRenderer> renderer);
    void removeRenderer(const std::shared_ptr<VideoRenderer>& renderer);
    void deliver(const VideoFrame& frame);

private:
    QString trackId_;
    std::shared_ptr<VideoSource> source_;
    std::atomic<bool> enabled_{true};
    std::mutex mutex_;
    std::vector<std::shared_ptr<VideoRenderer>> renderers_;
};

class AudioTrack {
public:
    explicit AudioTrack(QString trackId) : trackId_(std::move(trackId)) {}
    const QString& trackId() const { return trackId_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The engine follows the switch (a disabled track sends silence).
    void setEnabledListener(std::function<void(bool)> listener);

private:
    QString trackId_;
    std::atomic<bool> enabled_{true};
    std::mutex mutex_;
    std::function<void(bool)> listener_;
};

class MediaStream {
public:
    explicit MediaStream(QString streamId) : streamId_(std::move(streamId)) {}
    const QString& streamId() const { return streamId_; }
    const std::vector<std::shared_ptr<VideoTrack>>& videoTracks() const { return videoTracks_; }
    const std::vector<std::shared_ptr<AudioTrack>>& audioTracks() const { return audioTracks_; }
    void addVideoTrack(std::shared_ptr<VideoTrack> track) { videoTracks_.push_back(std::move(track)); }
    void addAudioTrack(std::shared_ptr<AudioTrack> track) { audioTracks_.push_back(std::move(track)); }

private:
    QString streamId_;
    std::vector<std::shared_ptr<VideoTrack>> videoTracks_;
    std::vector<std::shared_ptr<AudioTrack>> audioTracks_;
};

} // namespace lc
