// Two GStreamer peer connections signalled through the main queue: each codec the engine offers is
// encoded by one and decoded by the other, whichever the offer puts first.

#include "platform/foundation/MainQueue.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace lc {
namespace {

class CountingRenderer : public VideoRenderer {
public:
    void setSize(int, int) override {}
    void renderFrame(const VideoFrame* frame) override
    {
        if (frame && frame->pixelBuffer.isValid())
            ++frames;
    }
    std::atomic<int> frames{0};
};

// One side of the call: forwards its candidates to the other side and renders what it receives.
class Peer : public PeerConnectionObserver {
public:
    explicit Peer(const QString& preferredCodec)
    {
        GstPeerConnectionFactory factory({{}, preferredCodec});
        connection = factory.peerConnection({}, {}, this);
    }
    ~Peer() override
    {
        if (connection) {
            connection->clearObserver();
            connection->close();
        }
    }

    void didGenerateIceCandidate(const IceCandidate& candidate) override
    {
        std::weak_ptr<PeerConnection> to = other;
        MainQueue::async([to, candidate] {
            if (auto connection = to.lock())
                connection->addIceCandidate(candidate, nullptr);
        });
    }
    void didAddStream(const std::shared_ptr<MediaStream>& stream) override
    {
        for (const auto& track : stream->videoTracks())
            track->addRenderer(renderer);
    }
    void didChangeSignalingState(SignalingState) override {}
    void didRemoveStream(const std::shared_ptr<MediaStream>&) override {}
    void shouldNegotiate() override {}
    void didChangeIceConnectionState(int state) override { iceState = state; }
    void didChangeIceGatheringState(int) override {}
    void didRemoveIceCandidates(const std::vector<IceCandidate>&) override {}
    void didOpenDataChannel(const QString&) override {}

    std::shared_ptr<PeerConnection> connection;
    std::weak_ptr<PeerConnection> other;
    std::shared_ptr<CountingRenderer> renderer = std::make_shared<CountingRenderer>();
    std::atomic<bool> answered{false};
    QString answer; // written before `answered`
    std::atomic<int> iceState{-1}; // the last ICE connection state reported, for a failure's message
};

// The offerer sends video; the answerer answers with the offer's order and decodes.
void call(Peer& offerer, Peer& answerer)
{
    std::weak_ptr<PeerConnection> offering = offerer.connection;
    std::weak_ptr<PeerConnection> answering = answerer.connection;
    Peer* answerSide = &answerer;
    offerer.connection->offer({}, [offering, answering, answerSide](const SdpResult& offer) {
        ASSERT_TRUE(offer.description.has_value()) << offer.error.message.toStdString();
        if (auto self = offering.lock())
            self->setLocalDescription(*offer.description, nullptr);
        MainQueue::async([offering, answering, answerSide, sdp = *offer.description] {
            auto remote = answering.lock();
            if (!remote)
                return;
            remote->setRemoteDescription(sdp, [offering, answering, answerSide](std::optional<RtcError> error) {
                ASSERT_FALSE(error.has_value()) << error->message.toStdString();
                auto self = answering.lock();
                if (!self)
                    return;
                self->answer({}, [offering, answering, answerSide](const SdpResult& answer) {
                    ASSERT_TRUE(answer.description.has_value()) << answer.error.message.toStdString();
                    if (auto self = answering.lock())
                        self->setLocalDescription(*answer.description, nullptr);
                    answerSide->answer = answer.description->sdp;
                    answerSide->answered = true;
                    MainQueue::async([offering, sdp = *answer.description] {
                        if (auto remote = offering.lock())
                            remote->setRemoteDescription(sdp, nullptr);
                    });
                });
            });
        });
    });
}

// One call that sends video in `codec`: the answer names it first and the answering side decodes it.
void sendVideoIn(const char* codec)
{
    Peer offerer{QString::fromLatin1(codec)};
    Peer answerer{QString::fromLatin1(codec)};
    ASSERT_NE(offerer.connection, nullptr);
    ASSERT_NE(answerer.connection, nullptr);
    offerer.other = answerer.connection;
    answerer.other = offerer.connection;

    auto stream = std::make_shared<MediaStream>(QStringLiteral("local"));
    auto source = std::make_shared<VideoSource>();
    stream->addVideoTrack(std::make_shared<VideoTrack>(QStringLiteral("video"), source));
    offerer.connection->addStream(stream);
    call(offerer, answerer);
    test::FramePump pump(source, 320, 240, 30);

    ASSERT_TRUE(test::waitUntil([&] { return answerer.answered.load(); }, 20000));
    // The answer keeps the offer's order, so its first video format is the codec we asked for.
    const QString answer = answerer.answer;
    const qsizetype mline = answer.indexOf(QStringLiteral("m=video"));
    ASSERT_GE(mline, 0) << answer.toStdString();
    const QString mediaLine = answer.mid(mline).section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString firstPayload = mediaLine.section(QLatin1Char(' '), 3, 3);
    EXPECT_TRUE(answer.contains(QStringLiteral("a=rtpmap:%1 %2/90000").arg(firstPayload, QLatin1String(codec))))
        << answer.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return answerer.renderer->frames >= 10; }, 20000))
        << "frames decoded: " << answerer.renderer->frames << ", ICE connection state of the offerer "
        << offerer.iceState << " and of the answerer " << answerer.iceState;
    pump.stop();
}

TEST(GstPeerConnectionLoopbackTest, EachOfferedCodecIsEncodedAndDecoded)
{
    GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
    for (const char* codec : {"H264", "VP8", "VP9"}) {
        SCOPED_TRACE(codec);
        sendVideoIn(codec);
        // Nothing of a call outlives its connections.
        EXPECT_TRUE(test::waitUntil([] { return GstPeerConnectionFactory::pipelinesAlive() == 0; }))
            << GstPeerConnectionFactory::pipelinesAlive() << " pipelines alive";
    }
}

} // namespace
} // namespace lc
