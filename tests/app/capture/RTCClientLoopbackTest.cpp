// Two real clients on the GStreamer engine, one offering and one answering, over loopback.

#include "app/core/CaptureSettings.h"
#include "app/capture/PixelBufferRenderer.h"
#include "app/capture/RTCClient.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/webrtc/GstElementCheck.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"

#include <QSize>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace lc {
namespace {

class RTCClientLoopbackTest : public ::testing::Test {
protected:
    // What both clients reported and logged, for a call that carried no pictures.
    static std::string story(const test::LoopbackCall& call, const test::LogCapture& log)
    {
        std::string text = "offerer: " + call.offerer->events().join(",").toStdString() +
                           "\nanswerer: " + call.answerer->events().join(",").toStdString() + "\n";
        for (const std::string& line : log.lines())
            text += line + "\n";
        return text;
    }

    void SetUp() override
    {
        resetCaptureSettings();
        GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
    }
    void TearDown() override { GstElementCheck::setLookup(nullptr); }
};

TEST_F(RTCClientLoopbackTest, AMissingElementLeavesTheClientWithoutAConnectionAndSaysWhich)
{
    struct Row {
        const char* hidden;
        std::string logged;
    };
    const Row rows[] = {
        {"webrtcbin", "[RTCClient] no peer connection: missing component webrtcbin (package gstreamer1.0-plugins-bad)"},
        {"x264enc", "[RTCClient] no peer connection: missing component x264enc (package gstreamer1.0-plugins-ugly)"},
        {"avdec_h264", "[RTCClient] no peer connection: missing component avdec_h264 (package gstreamer1.0-libav)"},
        {"audiotestsrc", "[RTCClient] no peer connection: missing component audiotestsrc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hidden);
        const QString hidden = QString::fromLatin1(row.hidden);
        GstElementCheck::setLookup(
            [hidden](const QString& factory) { return factory != hidden && GstElementCheck::registryHas(factory); });
        test::LogCapture log;
        auto delegate = std::make_shared<test::RecordingDelegate>();
        auto client = RTCClient::create({}, true, true);
        client->setDelegate(delegate);
        EXPECT_EQ(client->peerConnection(), nullptr);
        EXPECT_TRUE(log.contains(row.logged));
        // Nothing half-built is left running, and a start does nothing.
        client->startConnection();
        EXPECT_TRUE(delegate->events().isEmpty()) << delegate->events().join(",").toStdString();
        EXPECT_EQ(GstPeerConnectionFactory::pipelinesAlive(), 0);
    }
}

TEST_F(RTCClientLoopbackTest, OfferAndAnswerCarryDecodedFramesWithRisingTimes)
{
    test::LogCapture log;
    test::LoopbackCall call;
    ASSERT_TRUE(call.start());
    EXPECT_TRUE(call.waitForFrames(10)) << story(call, log);

    auto times = call.frameTimes();
    ASSERT_GE(times.size(), 10u);
    // The receiver's jitter buffer never lets a time go back, but when its clock estimate jumps on a
    // loaded machine it hands two pictures the same time rather than an earlier one.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i].value, times[i - 1].value) << "frame " << i;
    EXPECT_GT(times.back().value, times.front().value);
    EXPECT_EQ(times.front().timescale, PixelBufferRenderer::kNanosecondTimescale);

    // Both sides went through connecting -> connected, and the media path came up.
    EXPECT_TRUE(call.offerer->hasState(RTCClientState::connected));
    EXPECT_TRUE(call.answerer->hasState(RTCClientState::connected));
    EXPECT_TRUE(test::waitUntil([&] { return call.offerer->iceConnected(); }));

    // The offer lists H.264 first, then VP8 and VP9, with RED/ULPFEC standing in for flexible FEC.
    const QString offer = call.offerer->localSdp();
    const qsizetype h264 = offer.indexOf(QStringLiteral("H264/90000"));
    const qsizetype vp8 = offer.indexOf(QStringLiteral("VP8/90000"));
    const qsizetype vp9 = offer.indexOf(QStringLiteral("VP9/90000"));
    EXPECT_TRUE(h264 >= 0 && h264 < vp8 && vp8 < vp9) << offer.toStdString();
    EXPECT_TRUE(offer.contains(QStringLiteral("ulpfec/90000")));
    EXPECT_TRUE(offer.contains(QStringLiteral("rtx/90000")));
    call.stop();
    EXPECT_TRUE(call.offerer->hasState(RTCClientState::disconnected));
}

// Displays larger than 720p are cast at full size: the H.264 level the engine negotiates with its own
// encoder must allow them, or the sender never starts.
TEST_F(RTCClientLoopbackTest, LargeDisplaysAreEncodedAndDecodedAtTheirOwnSize)
{
    for (const QSize size : {QSize(1920, 1080), QSize(2560, 1600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        std::mutex mutex;
        QSize decoded;
        test::LoopbackCall call(size.width(), size.height(), 10);
        call.onFrame = [&](const PixelBuffer& frame, MediaTime) {
            std::lock_guard lock(mutex);
            decoded = QSize(frame.width(), frame.height());
        };
        ASSERT_TRUE(call.start());
        EXPECT_TRUE(call.waitForFrames(3, 60000)) << call.offerer->events().join(",").toStdString();
        call.stop();
        std::lock_guard lock(mutex);
        EXPECT_EQ(decoded, size);
    }
}

TEST_F(RTCClientLoopbackTest, AnsweringClientSendsWhenTheOfferAsksToReceive)
{
    test::LogCapture log;
    test::LoopbackCall call(320, 240, 30, true);
    ASSERT_TRUE(call.start());
    EXPECT_TRUE(call.waitForFrames(10)) << story(call, log);
    EXPECT_TRUE(call.answerer->localSdp().contains(QStringLiteral("a=sendrecv")));
}

TEST_F(RTCClientLoopbackTest, ClientsDroppedWithoutDisconnectStopTheirEngines)
{
    test::LoopbackCall call;
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.waitForFrames(3));
    std::weak_ptr<RTCClient> offerer = call.offererClient;
    std::weak_ptr<RTCClient> answerer = call.answererClient;
    const auto source = call.offerer->videoSource();
    call.offererClient.reset();
    call.answererClient.reset();
    // Signalling still queued for the dropped clients runs into nothing, and then nothing holds them.
    EXPECT_TRUE(test::waitUntil([&] { return offerer.expired() && answerer.expired(); }))
        << "offerer " << !offerer.expired() << ", answerer " << !answerer.expired() << " still held";
    source->pushFrame(PixelBuffer(320, 240, PixelFormat::I420)); // goes nowhere, and nothing breaks
    test::pump(200);
    // The engines stop on a thread of their own; then nothing of them is left.
    EXPECT_TRUE(test::waitUntil([] { return GstPeerConnectionFactory::pipelinesAlive() == 0; }))
        << GstPeerConnectionFactory::pipelinesAlive() << " pipelines alive";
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
