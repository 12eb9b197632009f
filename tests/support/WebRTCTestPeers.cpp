#include "WebRTCTestPeers.h"

#include "platform/foundation/MainQueue.h"
#include "TestUtil.h"

#include <chrono>

namespace lc::test {

void RecordingDelegate::record(const QString& event)
{
    std::lock_guard lock(mutex_);
    events_ << event;
}

QStringList RecordingDelegate::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<IceCandidate> RecordingDelegate::candidates() const
{
    std::lock_guard lock(mutex_);
    return candidates_;
}

std::shared_ptr<VideoSource> RecordingDelegate::videoSource() const
{
    std::lock_guard lock(mutex_);
    return source_;
}

QString RecordingDelegate::localSdp() const
{
    std::lock_guard lock(mutex_);
    return localSdp_;
}

bool RecordingDelegate::hasState(RTCClientState state) const
{
    std::lock_guard lock(mutex_);
    return std::find(states_.begin(), states_.end(), state) != states_.end();
}

bool RecordingDelegate::iceConnected() const
{
    std::lock_guard lock(mutex_);
    return iceConnected_;
}

void RecordingDelegate::rtcClientDidCreateOfferSdp(RTCClient&, const QString& sdp)
{
    {
        std::lock_guard lock(mutex_);
        localSdp_ = sdp;
    }
    record(QStringLiteral("offer"));
    if (onOffer)
        onOffer(sdp);
}

void RecordingDelegate::rtcClientDidCreateAnswerSdp(RTCClient&, const QString& sdp)
{
    {
        std::lock_guard lock(mutex_);
        localSdp_ = sdp;
    }
    record(QStringLiteral("answer"));
    if (onAnswer)
        onAnswer(sdp);
}

void RecordingDelegate::rtcClientDidCreateLocalStream(RTCClient&, const std::shared_ptr<MediaStream>& stream)
{
    record(QStringLiteral("localStream:") + stream->streamId());
}

void RecordingDelegate::rtcClientDidReceiveRemoteVideoTrack(RTCClient&, const std::shared_ptr<VideoTrack>& track)
{
    record(QStringLiteral("remoteVideoTrack:") + track->trackId());
    if (onRemoteTrack)
        onRemoteTrack(track);
}

void RecordingDelegate::rtcClientDidReceiveError(RTCClient&, const RtcError& error)
{
    record(QStringLiteral("error:") + error.message);
}

void RecordingDelegate::rtcClientDidChangeConnectionState(RTCClient&, int state)
{
    {
        std::lock_guard lock(mutex_);
        if (state == static_cast<int>(IceConnectionState::Connected) ||
            state == static_cast<int>(IceConnectionState::Completed))
            iceConnected_ = true;
    }
    record(QStringLiteral("ice:%1").arg(state));
    if (onIceState)
        onIceState(state);
}

void RecordingDelegate::rtcClientDidChangeState(RTCClient&, RTCClientState state)
{
    {
        std::lock_guard lock(mutex_);
        states_.push_back(state);
    }
    static const char* names[] = {"disconnected", "connecting", "connected"};
    record(QStringLiteral("state:") + QLatin1String(names[static_cast<int>(state)]));
}

void RecordingDelegate::rtcClientDidGenerateIceCandidate(RTCClient&, const IceCandidate& candidate)
{
    {
        std::lock_guard lock(mutex_);
        candidates_.push_back(candidate);
    }
    if (onCandidate)
        onCandidate(candidate);
}

void RecordingDelegate::rtcClientDidCreateVideoSource(RTCClient&, const std::shared_ptr<VideoSource>& source)
{
    {
        std::lock_guard lock(mutex_);
        source_ = source;
    }
    record(QStringLiteral("videoSource"));
}

FramePump::FramePump(std::shared_ptr<VideoSource> source, int width, int height, int fps, Painter painter)
{
    thread_ = std::thread([this, source, width, height, fps, painter] {
        const auto period = std::chrono::microseconds(1'000'000 / fps);
        auto next = std::chrono::steady_clock::now();
        for (qint64 index = 0; running_; ++index) {
            PixelBuffer frame(width, height, PixelFormat::I420);
            if (painter) {
                painter(frame, index);
            } else {
                // A moving bar, so that every frame differs.
                uint8_t* luma = frame.mutablePlane(0);
                const int column = static_cast<int>(index * 4 % width);
                for (int row = 0; row < height; ++row)
                    for (int x = column; x < std::min(width, column + 16); ++x)
                        luma[static_cast<size_t>(row) * frame.stride(0) + x] = 235;
            }
            source->pushFrame(frame);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
}

FramePump::~FramePump()
{
    stop();
}

void FramePump::stop()
{
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

LoopbackCall::LoopbackCall(int width, int height, int fps, bool answererSends)
    : width_(width), height_(height), fps_(fps), answererSends_(answererSends)
{
}

LoopbackCall::~LoopbackCall()
{
    stop();
}

bool LoopbackCall::start()
{
    offererClient = RTCClient::create({}, true, !answererSends_);
    answererClient = RTCClient::create({}, true, answererSends_);
    if (!offererClient->peerConnection() || !answererClient->peerConnection())
        return false;
    offererClient->setDelegate(offerer);
    answererClient->setDelegate(answerer);

    std::weak_ptr<RTCClient> weakOfferer = offererClient;
    std::weak_ptr<RTCClient> weakAnswerer = answererClient;
    offerer->onOffer = [weakAnswerer](const QString& sdp) {
        MainQueue::async([weakAnswerer, sdp] {
            if (auto client = weakAnswerer.lock())
                client->receiveOffer(sdp);
        });
    };
    answerer->onAnswer = [weakOfferer](const QString& sdp) {
        MainQueue::async([weakOfferer, sdp] {
            if (auto client = weakOfferer.lock())
                client->receiveAnswer(sdp);
        });
    };
    offerer->onCandidate = [weakAnswerer](const IceCandidate& candidate) {
        MainQueue::async([weakAnswerer, candidate] {
            if (auto client = weakAnswerer.lock())
                client->receiveCandidate(candidate);
        });
    };
    answerer->onCandidate = [weakOfferer](const IceCandidate& candidate) {
        MainQueue::async([weakOfferer, candidate] {
            if (auto client = weakOfferer.lock())
                client->receiveCandidate(candidate);
        });
    };
    renderer_ = std::make_shared<PixelBufferRenderer>();
    renderer_->onFrameReceived = [this](const PixelBuffer& buffer, MediaTime time) {
        {
            std::lock_guard lock(mutex_);
            times_.push_back(time);
        }
        if (onFrame)
            onFrame(buffer, time);
    };
    auto attach = [renderer = renderer_](const std::shared_ptr<VideoTrack>& track) { track->addRenderer(renderer); };
    (answererSends_ ? offerer : answerer)->onRemoteTrack = attach;

    offererClient->startConnection();
    offererClient->applyAudioRule();
    answererClient->startConnection();
    answererClient->applyAudioRule();
    if (pumpFrames)
        pump_ = std::make_unique<FramePump>((answererSends_ ? answerer : offerer)->videoSource(), width_, height_, fps_,
                                        painter);
    offererClient->makeOffer();
    return true;
}

bool LoopbackCall::waitForFrames(size_t count, int timeoutMs)
{
    return waitUntil([&] { return frameTimes().size() >= count; }, timeoutMs);
}

std::vector<MediaTime> LoopbackCall::frameTimes() const
{
    std::lock_guard lock(mutex_);
    return times_;
}

void LoopbackCall::stop()
{
    if (pump_)
        pump_->stop();
    if (offererClient)
        offererClient->disconnect();
    if (answererClient)
        answererClient->disconnect();
}

} // namespace lc::test
