#pragma once

// Encodes captured frames for the raw TCP casting path and writes the stream, one Annex B unit at a time,
// to the video output: one unit holding SPS and PPS before every key frame, then one unit per picture
// holding all of its NAL units.

#include "app/core/CaptureSettings.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/media/H264CompressionSession.h"
#include "platform/media/PixelBuffer.h"

#include <QByteArray>

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lc {

// The process-wide capture settings as the encoder reads them; their owner passes a provider.
struct EncoderCaptureSettings {
    double captureScale = kDefaultCaptureScale;
    int captureFPS = kDefaultCaptureFPS;
    int64_t minimumBitrate = kDefaultMinimumBitrate;
    int64_t maximumBitrate = kDefaultMaximumBitrate;

    // The process-wide values the board set with its "cast" message.
    static EncoderCaptureSettings current();
};

class H264Encoder : public std::enable_shared_from_this<H264Encoder> {
public:
    using VideoOutput = std::function<void(const QByteArray& unit)>;
    using SettingsProvider = std::function<EncoderCaptureSettings()>;

    static constexpr int64_t kInitialBitRate = 3'000'000;
    static constexpr int kMaxKeyFrameInterval = 120;
    static constexpr double kMaxKeyFrameIntervalSeconds = 5.0;
    static constexpr const char* kQueueLabel = "quillpath.H264EncoderQueue";

    // Queues the creation of the session and returns at once; frames before it exists are dropped.
    // `output` gets every unit (SocketManager::sendVideoData in the application); without `settings` the
    // board's process-wide capture values are read.
    static std::shared_ptr<H264Encoder> setUp(int width, int height, VideoOutput output,
                                              SettingsProvider settings = {});
    ~H264Encoder();

    // Called for every captured frame on the capture thread; units go out before it returns. The output
    // is written without any lock of the encoder held, so a slow board never blocks invalidate().
    void encode(const PixelBuffer& image);
    // Ends the encoder at once, from any thread: later frames are dropped and a frame being encoded sends
    // nothing more (unless the minimum bitrate changes, which builds a new session).
    void invalidate();

    int64_t inputWidth() const { return inputWidth_; }
    int64_t inputHeight() const { return inputHeight_; }
    int64_t bitRateNumber() const;
    bool hasSession() const;
    // Waits until the queued session work has run (for owners that must know the session exists).
    void waitForQueue();

private:
    H264Encoder(int width, int height, VideoOutput output, SettingsProvider settings);
    // With a generation, the session is dropped if the encoder was ended since it was asked for.
    void createSession(std::optional<uint64_t> generation = std::nullopt);
    void resetSession(uint64_t generation);
    // A session and whether it may still send: cleared when the session is replaced or invalidated.
    struct LiveSession {
        std::shared_ptr<H264CompressionSession> session;
        std::shared_ptr<std::atomic<bool>> live;
    };
    void emitFrame(const EncodedFrame& frame, const std::atomic<bool>& live);

    int64_t inputWidth_;
    int64_t inputHeight_;
    VideoOutput output_;
    SettingsProvider settings_;
    mutable std::mutex mutex_; // guards the session, bit rate and frame rate; never held while encoding or writing
    LiveSession encodingSession_;
    // One frame at a time goes through a session.
    std::mutex encodeMutex_;
    int64_t bitRateNumber_ = kInitialBitRate;
    int frameRate_ = kDefaultCaptureFPS; // the capture rate the current or coming session plans with
    uint64_t generation_ = 0;            // moves on with every invalidate()
    std::shared_ptr<std::atomic<bool>> retiredLive_; // the replaced session, which may still be sending a frame
    // One queue for all encoders, living as long as the process: queued work holds its encoder, so the
    // last reference may be dropped on the queue itself.
    static SerialQueue& encodeQueue();
};

} // namespace lc
