// Two real clients on the GStreamer engine, one offering and one answering, over loopback.

#include "capture/CaptureSettings.h"
#include "capture/PixelBufferRenderer.h"
#include "capture/RTCClient.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"

#include <gtest/gtest.h>

#include <thread>

namespace lc {
namespace {

class RTCClientLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCaptureSettings();
        GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
    }
};

TEST_F(RTCClientLoopbackTest, OfferAndAnswerCarryDecodedFramesWithRisingTimes)
{
    test::LoopbackCall call;
    ASSERT_TRUE(call.start());
    EXPECT_TRUE(call.waitForFrames(10)) << call.offerer->events().join(",").toStdString() << "\n"
                                        << call.answerer->events().join(",").toStdString();

    auto times = call.frameTimes();
    ASSERT_GE(times.size(), 10u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i].value, times[i - 1].value) << "frame " << i;
    EXPECT_EQ(times.front().timescale, PixelBufferRenderer::kNanosecondTimescale);

    // Both sides went through connecting -> connected, and the media path came up.
    EXPECT_TRUE(call.offerer->hasState(RTCClientState::connected));
    EXPECT_TRUE(call.answerer->hasState(RTCClientState::connected));
    EXPECT_TRUE(test::waitUntil([&] { return call.offerer->iceConnected(); }));

    // The offering side sends H.264 by preference.
    EXPECT_TRUE(call.offerer->localSdp().contains(QStringLiteral("H264/90000")));
    call.stop();
    EXPECT_TRUE(call.offerer->hasState(RTCClientState::disconnected));
}

TEST_F(RTCClientLoopbackTest, AnsweringClientSendsWhenTheOfferAsksToReceive)
{
    test::LoopbackCall call(320, 240, 30, true);
    ASSERT_TRUE(call.start());
    EXPECT_TRUE(call.waitForFrames(10)) << call.offerer->events().join(",").toStdString() << "\n"
                                        << call.answerer->events().join(",").toStdString();
    EXPECT_TRUE(call.answerer->localSdp().contains(QStringLiteral("a=sendrecv")));
}

TEST_F(RTCClientLoopbackTest, BitrateUpdateReachesTheRealSenders)
{
    test::LoopbackCall call;
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.waitForFrames(3));
    maximumBitrate = 2'000'000;
    minimumBitrate = 500'000;
    NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
    const auto senders = call.offererClient->peerConnection()->senders();
    ASSERT_EQ(senders.size(), 2u); // video and audio
    for (const auto& sender : senders)
        for (const auto& encoding : sender->parameters().encodings) {
            EXPECT_EQ(encoding.maxBitrateBps, 2'000'000);
            EXPECT_EQ(encoding.minBitrateBps, 500'000);
        }
    // Frames keep flowing after the encoder was changed.
    const size_t before = call.frameTimes().size();
    EXPECT_TRUE(call.waitForFrames(before + 5));
}

} // namespace
} // namespace lc
