// Capture-to-decoded latency of a synthetic 1280x720 30 fps stream, ours and the reference in turns over
// five rounds of one run:
// - plain: a bare GStreamer pipeline, appsrc ! x264enc ! rtph264pay ! udpsink to udpsrc ! rtph264depay
//   ! avdec_h264 ! appsink over loopback, with the encoder settings our engine uses and a 30/1 rate;
// - ours: two RTCClients on the GStreamer engine (webrtcbin, ICE, DTLS-SRTP, H.264).
// Each frame carries its number in 16 black or white blocks; the receiving end reads it back and the
// time since the frame was pushed is recorded.
// ICE needs an interface other than loopback, so this runs only inside the private network namespace
// scripts/test makes (veth lc-test0, LC_TEST_SANDBOX=1); elsewhere it says so and skips.

#include "app/core/CaptureSettings.h"
#include "platform/foundation/Log.h"
#include "support/BenchTable.h"
#include "support/LatencySamples.h"
#include "support/NumberedFrames.h"
#include "support/TestUtil.h"
#include "support/WebRTCTestPeers.h"

#include <benchmark/benchmark.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr int kBits = lc::bench::kFrameNumberBits;
constexpr int kBlock = lc::bench::kFrameNumberBlock;
constexpr double kMedianRatioGoal = 1.5;
constexpr double kP95GoalMs = 20.0;

void paintIndex(lc::PixelBuffer& frame, qint64 index)
{
    uint8_t* luma = frame.mutablePlane(0);
    for (int bit = 0; bit < kBits; ++bit) {
        const uint8_t value = (index >> bit) & 1 ? 235 : 16;
        for (int row = 0; row < kBlock; ++row)
            std::fill_n(luma + static_cast<size_t>(row) * frame.stride(0) + bit * kBlock, kBlock, value);
    }
    // Some moving detail below the blocks, so that the encoder has real work.
    const int column = static_cast<int>(index * 8 % kWidth);
    for (int row = kBlock * 2; row < kHeight; ++row)
        std::fill_n(luma + static_cast<size_t>(row) * frame.stride(0) + column, std::min(64, kWidth - column), 200);
}

using LatencyRecorder = lc::bench::FrameLatencyRecorder;

bool measure(LatencyRecorder& recorder)
{
    return lc::bench::measureAfterFirstPicture([&] { return recorder.decodedCount() > 0; },
                                               [&](bool on) { recorder.setMeasuring(on); });
}

// The reference: the same encoder settings as our engine's H.264 sender, plain RTP over loopback UDP.
class PlainPipeline {
public:
    explicit PlainPipeline(LatencyRecorder& recorder)
        : recorder_(recorder),
          receiver_([this](const uint8_t* luma, int stride, int) { recorder_.decoded(lc::bench::readFrameNumber(luma, stride)); })
    {
    }
    ~PlainPipeline() { stop(); }

    bool start()
    {
        const int port = receiver_.start();
        if (!port)
            return false;
        const QString sender =
            QStringLiteral("appsrc name=src is-live=true format=time do-timestamp=true "
                           "caps=video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1 ! x264enc tune=zerolatency "
                           "speed-preset=ultrafast key-int-max=%4 bitrate=%5 ! rtph264pay config-interval=-1 "
                           "aggregate-mode=zero-latency pt=96 ! udpsink host=127.0.0.1 port=%6 sync=false async=false")
                .arg(kWidth)
                .arg(kHeight)
                .arg(kFps)
                .arg(kFps * 2)
                .arg(lc::kDefaultMaximumBitrate / 1000)
                .arg(port);
        sender_ = gst_parse_launch(sender.toUtf8().constData(), nullptr);
        if (!sender_ || gst_element_set_state(sender_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        appsrc_ = gst_bin_get_by_name(GST_BIN(sender_), "src");
        return true;
    }

    // Wraps the frame without a copy, as our engine does; at this size its planes lie where
    // GStreamer's own I420 layout puts them.
    void push(const lc::PixelBuffer& frame)
    {
        if (!appsrc_)
            return;
        auto* keep = new lc::PixelBuffer(frame);
        const gsize size = static_cast<gsize>(kWidth) * kHeight * 3 / 2;
        GstBuffer* buffer =
            gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uint8_t*>(keep->plane(0)), size, 0, size,
                                        keep, [](gpointer data) { delete static_cast<lc::PixelBuffer*>(data); });
        gst_app_src_push_buffer(GST_APP_SRC(appsrc_), buffer);
    }

    void stop()
    {
        lc::bench::endPipeline(sender_);
        receiver_.stop();
        if (appsrc_) {
            gst_object_unref(appsrc_);
            appsrc_ = nullptr;
        }
    }

private:
    LatencyRecorder& recorder_;
    lc::bench::PlainH264Receiver receiver_;
    GstElement* sender_ = nullptr;
    GstElement* appsrc_ = nullptr;
};

lc::test::FramePump::Painter painterFor(LatencyRecorder& recorder)
{
    return [&recorder](lc::PixelBuffer& frame, qint64 index) {
        paintIndex(frame, index % (1 << kBits));
        recorder.pushed(index % (1 << kBits));
    };
}

bool measurePlain(LatencyRecorder& recorder)
{
    PlainPipeline pipeline(recorder);
    if (!pipeline.start())
        return false;
    auto source = std::make_shared<lc::VideoSource>();
    source->setConsumer([&pipeline](const lc::PixelBuffer& frame) { pipeline.push(frame); });
    lc::test::FramePump pump(source, kWidth, kHeight, kFps, painterFor(recorder));
    const bool measured = measure(recorder);
    pump.stop();
    source->setConsumer(nullptr);
    return measured;
}

bool measureOurs(LatencyRecorder& recorder)
{
    lc::test::LoopbackCall call(kWidth, kHeight, kFps);
    call.painter = painterFor(recorder);
    call.onFrame = [&recorder](const lc::PixelBuffer& frame, lc::MediaTime) {
        recorder.decoded(lc::bench::readFrameNumber(frame.plane(0), frame.stride(0)));
    };
    if (!call.start())
        return false;
    const bool measured = measure(recorder);
    call.stop();
    return measured;
}

void BM_CaptureToDecodedLatency(benchmark::State& state)
{
    if (!lc::bench::prepareLoopbackCall(state, "WebRTCLatency"))
        return;
    std::optional<lc::bench::AlternatedFigures> measured;
    for (auto _ : state)
        measured = lc::bench::alternateNumberedFrames("capture to decoded picture, ms", &measureOurs, &measurePlain);
    if (!measured) {
        state.SkipWithError("no round decoded frames on both sides");
        return;
    }
    const lc::bench::LatencyFigures ours = lc::bench::latencyOfRounds(measured->ours);
    const lc::bench::LatencyFigures plain = lc::bench::latencyOfRounds(measured->reference);
    const double medianRatio = ours.medianMs / plain.medianMs;
    const double p95Ratio = ours.p95Ms / plain.p95Ms;
    lc::bench::setLatencyCounters(state, plain, ours);

    std::printf("\ncapture to decoded picture, %dx%d at %d fps     median ms   p95 ms   frames\n", kWidth, kHeight,
                kFps);
    std::printf("plain GStreamer RTP over loopback UDP           %9.2f %8.2f %8zu\n", plain.medianMs, plain.p95Ms,
                plain.frames);
    std::printf("ours: two RTCClients over webrtcbin             %9.2f %8.2f %8zu\n", ours.medianMs, ours.p95Ms,
                ours.frames);
    std::printf("ratio ours / plain                              %9.2f %8.2f\n", medianRatio, p95Ratio);
    std::printf("goal median ratio <= %.1f and p95 <= %.0f ms: %s\n\n", kMedianRatioGoal, kP95GoalMs,
                medianRatio <= kMedianRatioGoal && ours.p95Ms <= kP95GoalMs ? "met" : "NOT met");
    const std::string reference = "plain GStreamer RTP pipeline, 30/1";
    lc::bench::reportRow("captureToDecodedMsMedian", (*measured)["median ms"], reference,
                         lc::bench::Goal::ratioAtMost(kMedianRatioGoal));
    lc::bench::reportRow("captureToDecodedMsP95", (*measured)["p95 ms"], reference, lc::bench::Goal::oursAtMost(kP95GoalMs));
}
BENCHMARK(BM_CaptureToDecodedLatency)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
