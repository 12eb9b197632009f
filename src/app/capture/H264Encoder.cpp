#include "app/capture/H264Encoder.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lc {
namespace {

const QByteArray kStartCode("\x00\x00\x00\x01", 4);

// The rate the encoder plans with: a capture rate of 0 (frames as fast as the screen changes) plans with
// the default rather than with one frame a second.
int plannedFrameRate(int captureFPS)
{
    return captureFPS > 0 ? captureFPS : kDefaultCaptureFPS;
}

} // namespace

EncoderCaptureSettings EncoderCaptureSettings::current()
{
    return {lc::captureScale.load(), lc::captureFPS.load(), lc::minimumBitrate.load(), lc::maximumBitrate.load()};
}

std::shared_ptr<H264Encoder> H264Encoder::setUp(int width, int height, VideoOutput output, SettingsProvider settings)
{
    std::shared_ptr<H264Encoder> encoder(new H264Encoder(width, height, std::move(output), std::move(settings)));
    // The queued work holds the encoder until it has run.
    encodeQueue().async([self = encoder] { self->createSession(); });
    return encoder;
}

H264Encoder::H264Encoder(int width, int height, VideoOutput output, SettingsProvider settings)
    : inputWidth_(width), inputHeight_(height), output_(std::move(output)), settings_(std::move(settings))
{
    if (!settings_)
        settings_ = &EncoderCaptureSettings::current;
    frameRate_ = plannedFrameRate(settings_().captureFPS);
}

H264Encoder::~H264Encoder() = default;

void H264Encoder::createSession(std::optional<uint64_t> generation)
{
    const EncoderCaptureSettings capture = settings_();
    const int64_t maxInt = std::numeric_limits<int32_t>::max();
    H264CompressionSettings settings;
    settings.width = static_cast<int>(std::clamp<int64_t>(inputWidth_, 0, maxInt));
    settings.height = static_cast<int>(std::clamp<int64_t>(inputHeight_, 0, maxInt));
    settings.averageBitRate = static_cast<int>(std::clamp<int64_t>(bitRateNumber(), 1, maxInt));
    settings.expectedFrameRate = plannedFrameRate(capture.captureFPS);
    settings.maxKeyFrameInterval = std::min(
        kMaxKeyFrameInterval,
        std::max(1, static_cast<int>(std::lround(kMaxKeyFrameIntervalSeconds * settings.expectedFrameRate))));
    if (settings.width != inputWidth_ || settings.height != inputHeight_)
        settings.width = settings.height = 0; // sizes beyond 32 bits are refused
    std::weak_ptr<H264Encoder> weak = weak_from_this();
    auto live = std::make_shared<std::atomic<bool>>(true);
    // Built outside the lock: frames keep going to the old session until the new one takes its place.
    std::shared_ptr<H264CompressionSession> session =
        H264CompressionSession::create(settings, [weak, live = live.get()](const EncodedFrame& frame) {
            if (auto self = weak.lock())
                self->emitFrame(frame, *live);
        });
    // A frame being encoded on the old session still goes out: frames pass one at a time (encodeMutex_),
    // so the new session's first frame follows it.
    std::lock_guard lock(mutex_);
    if (generation && *generation != generation_)
        return; // the encoder was ended after this rebuild was asked for
    retiredLive_ = encodingSession_.live;
    encodingSession_ = session ? LiveSession{std::move(session), std::move(live)} : LiveSession{};
}

void H264Encoder::resetSession(uint64_t generation)
{
    createSession(generation);
}

void H264Encoder::encode(const PixelBuffer& image)
{
    const EncoderCaptureSettings capture = settings_();
    const int64_t minimumBitrate = capture.minimumBitrate;
    // Rate control spreads the bit rate over the frames of a second: a new capture rate needs a new session.
    const int frameRate = plannedFrameRate(capture.captureFPS);
    bool newBitrate = false;
    bool newFrameRate = false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        if (bitRateNumber_ != minimumBitrate) {
            bitRateNumber_ = minimumBitrate;
            newBitrate = true;
        }
        if (frameRate_ != frameRate) {
            frameRate_ = frameRate;
            newFrameRate = true;
        }
    }
    if (newBitrate || newFrameRate)
        encodeQueue().async([self = shared_from_this(), generation] { self->resetSession(generation); });
    if (newBitrate)
        LC_LOG_INFO("[H264Encoder] Capture bitRateNumber :{}", minimumBitrate);
    if (newFrameRate)
        LC_LOG_INFO("[H264Encoder] capture frame rate {} fps", frameRate);
    if (!image.isValid())
        return;

    LiveSession current;
    {
        std::lock_guard lock(mutex_);
        current = encodingSession_;
    }
    if (!current.session)
        return;
    // The session's callback holds only a pointer to this flag; the copy keeps it alive until the frame is out.
    std::lock_guard encoding(encodeMutex_);
    if (!*current.live)
        return;
    if (!current.session->encodeFrame(image))
        encodeQueue().async([self = shared_from_this()] { self->createSession(); });
}

void H264Encoder::emitFrame(const EncodedFrame& frame, const std::atomic<bool>& live)
{
    if (!output_ || !live)
        return;
    if (frame.keyFrame) {
        if (frame.sps.isEmpty())
            LC_LOG_DEBUG("[H264Encoder] sps fail");
        if (frame.pps.isEmpty())
            LC_LOG_DEBUG("[H264Encoder] pps fail");
        if (!frame.sps.isEmpty() && !frame.pps.isEmpty())
            output_(kStartCode + frame.sps + kStartCode + frame.pps);
    }
    // The picture goes whole, all its slices (the encoder cuts one per thread) in one unit: a board that
    // decodes a unit as a picture would show only the first slice's band of it.
    QByteArray picture;
    for (const QByteArray& nal : frame.nalUnits)
        picture += kStartCode + nal;
    if (!picture.isEmpty() && live)
        output_(picture);
}

void H264Encoder::invalidate()
{
    LiveSession ended;
    std::shared_ptr<std::atomic<bool>> retired;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        ended = std::exchange(encodingSession_, LiveSession{});
        retired = std::exchange(retiredLive_, nullptr);
    }
    // A frame still going out on the session before the current one stops too.
    if (ended.live)
        *ended.live = false;
    if (retired)
        *retired = false;
    // The session itself goes with the last frame still being encoded on it, never waited for here.
}

int64_t H264Encoder::bitRateNumber() const
{
    std::lock_guard lock(mutex_);
    return bitRateNumber_;
}

bool H264Encoder::hasSession() const
{
    std::lock_guard lock(mutex_);
    return encodingSession_.session != nullptr;
}

SerialQueue& H264Encoder::encodeQueue()
{
    static SerialQueue queue(kQueueLabel);
    return queue;
}

void H264Encoder::waitForQueue()
{
    encodeQueue().sync([] {});
}

} // namespace lc
