// Camera-to-decoded latency of a 1280x720 30 fps camera cast, ours and the reference in turns over five
// rounds of one run, against the same PipeWire camera (published by this program in a PipeWire of its
// own, each frame carrying its number in 16 black or white blocks):
// - plain: a bare GStreamer pipeline, pipewiresrc ! videoconvert ! x264enc ! rtph264pay ! udpsink to
//   udpsrc ! rtph264depay ! avdec_h264 ! appsink over loopback, with the encoder settings our engine uses;
// - ours: the camera window's path, RTCCameraCapturer (the device monitor's camera, CameraStream) into an
//   RTCClient, decoded by a second RTCClient (webrtcbin, ICE, DTLS-SRTP, H.264).
// The time from publishing a frame to reading its number back from the decoded picture is recorded.
// ICE needs an interface other than loopback, so this runs only inside the private network namespace that
// scripts/bench makes; elsewhere it says so and skips.

#include "app/capture/RTCCameraCapturer.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/cmio/FormatDescription.h"
#include "platform/cmio/ImageBuffer.h"
#include "platform/cmio/PipeWireCameraPublisher.h"
#include "platform/cmio/SampleBuffer.h"
#include "support/BenchTable.h"
#include "support/LatencySamples.h"
#include "support/NumberedFrames.h"
#include "support/PrivatePipeWire.h"
#include "support/TestUtil.h"
#include "support/WebRTCTestPeers.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr double kMedianRatioGoal = 1.5;
constexpr const char* kNode = "lc_bench_camera";
constexpr const char* kCameraName = "Bench Camera";

using Clock = std::chrono::steady_clock;

using LatencyRecorder = lc::bench::FrameLatencyRecorder;
using lc::bench::kFrameNumberBits;
using lc::bench::kFrameNumberBlock;
using lc::bench::readFrameNumber;

// The camera: a PipeWire Video/Source fed from a thread at 30 fps, each frame numbered.
class NumberedCamera {
public:
    explicit NumberedCamera(LatencyRecorder& recorder)
        : recorder_(recorder), publisher_({kNode, kCameraName, kWidth, kHeight, kFps}, [](const std::set<std::uint32_t>&) {})
    {
    }
    ~NumberedCamera() { stop(); }

    bool start()
    {
        publisher_.start();
        thread_ = std::thread([this] { run(); });
        return lc::test::waitUntil([this] { return publisher_.nodeId() != 0; }, 20000);
    }
    void stop()
    {
        ending_ = true;
        if (thread_.joinable())
            thread_.join();
        publisher_.stop();
    }

private:
    void run()
    {
        using namespace lc::cmio;
        auto next = Clock::now();
        for (qint64 index = 0; !ending_; ++index) {
            auto image = ImageBuffer::allocate(kWidth, kHeight, pixelFormat::bgra);
            for (int row = 0; row < kHeight; ++row) {
                auto* line = reinterpret_cast<std::uint32_t*>(image->mutableBaseAddress() + row * image->bytesPerRow());
                // Some moving detail below the blocks, so that the encoder has real work.
                const int column = static_cast<int>(index * 8 % kWidth);
                for (int x = 0; x < kWidth; ++x) {
                    std::uint32_t value = x >= column && x < column + 64 && row >= 2 * kFrameNumberBlock ? 0xffc8c8c8u : 0xff101010u;
                    if (row < kFrameNumberBlock && x < kFrameNumberBits * kFrameNumberBlock)
                        value = (index >> (x / kFrameNumberBlock)) & 1 ? 0xffffffffu : 0xff000000u;
                    line[x] = value;
                }
            }
            const auto frame = SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image), {});
            recorder_.pushed(index);
            publisher_.sourceFrame(frame, static_cast<std::uint64_t>(index) * 1'000'000'000ull / kFps);
            next += std::chrono::microseconds(1'000'000 / kFps);
            std::this_thread::sleep_until(next);
        }
    }

    LatencyRecorder& recorder_;
    lc::cmio::PipeWireCameraPublisher publisher_;
    std::thread thread_;
    std::atomic<bool> ending_{false};
};

bool measure(LatencyRecorder& recorder)
{
    return lc::bench::measureAfterFirstPicture([&] { return recorder.decodedCount() > 0; },
                                               [&](bool on) { recorder.setMeasuring(on); });
}

bool measurePlain(LatencyRecorder& recorder)
{
    NumberedCamera camera(recorder);
    if (!camera.start())
        return false;
    lc::bench::PlainH264Receiver receiver([&recorder](const uint8_t* luma, int stride, int) { recorder.decoded(readFrameNumber(luma, stride)); });
    const int port = receiver.start();
    if (!port)
        return false;
    const QString description =
        QStringLiteral("pipewiresrc target-object=%1 ! videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency "
                       "speed-preset=ultrafast key-int-max=%2 bitrate=%3 ! rtph264pay config-interval=-1 "
                       "aggregate-mode=zero-latency pt=96 ! udpsink host=127.0.0.1 port=%4 sync=false async=false")
            .arg(QString::fromLatin1(kNode))
            .arg(kFps * 2)
            .arg(lc::kDefaultMaximumBitrate / 1000)
            .arg(port);
    GstElement* sender = gst_parse_launch(description.toUtf8().constData(), nullptr);
    if (!sender || gst_element_set_state(sender, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    const bool measured = measure(recorder);
    lc::bench::endPipeline(sender);
    receiver.stop();
    return measured;
}

bool measureOurs(LatencyRecorder& recorder)
{
    NumberedCamera camera(recorder);
    if (!camera.start())
        return false;
    lc::test::LoopbackCall call(kWidth, kHeight, kFps);
    call.pumpFrames = false;
    call.onFrame = [&recorder](const lc::PixelBuffer& frame, lc::MediaTime) {
        recorder.decoded(readFrameNumber(frame.plane(0), frame.stride(0)));
    };
    if (!call.start())
        return false;
    lc::HomeManger::shared().selectedCameraName = QString::fromLatin1(kCameraName);
    const std::shared_ptr<lc::RTCCameraCapturer> capturer = lc::RTCCameraCapturer::create(call.offerer->videoSource());
    capturer->startCameraCapture();
    if (!capturer->isCapturing())
        return false;
    const bool measured = measure(recorder);
    capturer->stopCameraCapture();
    call.stop();
    return measured;
}

void BM_CameraToDecodedLatency(benchmark::State& state)
{
    if (!lc::bench::prepareLoopbackCall(state, "CameraCastLatency"))
        return;
    lc::test::PrivatePipeWire pipewire;
    std::string error;
    if (!(error = lc::test::PrivatePipeWire::missingPrograms()).empty() || !pipewire.start(&error)) {
        state.SkipWithError(("no PipeWire for the camera: " + error).c_str());
        return;
    }
    pipewire.applyToThisProcess();
    std::optional<lc::bench::AlternatedFigures> measured;
    for (auto _ : state)
        measured = lc::bench::alternateNumberedFrames("camera frame to decoded picture, ms", &measureOurs, &measurePlain);
    if (!measured) {
        state.SkipWithError("no round decoded camera frames on both sides");
        return;
    }
    const lc::bench::LatencyFigures ours = lc::bench::latencyOfRounds(measured->ours);
    const lc::bench::LatencyFigures plain = lc::bench::latencyOfRounds(measured->reference);
    const double medianRatio = ours.medianMs / plain.medianMs;
    lc::bench::setLatencyCounters(state, plain, ours);
    std::printf("\ncamera frame to decoded picture, %dx%d at %d fps  median ms   p95 ms   frames\n", kWidth, kHeight, kFps);
    std::printf("plain pipewiresrc ! x264enc ! RTP/UDP ! avdec_h264 %9.2f %8.2f %8zu\n", plain.medianMs, plain.p95Ms, plain.frames);
    std::printf("ours: RTCCameraCapturer, two RTCClients            %9.2f %8.2f %8zu\n", ours.medianMs, ours.p95Ms, ours.frames);
    std::printf("ratio ours / plain                                 %9.2f %8.2f\n", medianRatio, ours.p95Ms / plain.p95Ms);
    std::printf("goal median ratio <= %.1f: %s\n\n", kMedianRatioGoal, medianRatio <= kMedianRatioGoal ? "met" : "NOT met");
    const std::string reference = "plain pipewiresrc ! x264enc ! RTP ! avdec_h264";
    lc::bench::reportRow("cameraToDecodedMsMedian", (*measured)["median ms"], reference,
                         lc::bench::Goal::ratioAtMost(kMedianRatioGoal));
    lc::bench::reportRow("cameraToDecodedMsP95", (*measured)["p95 ms"], reference,
                         lc::bench::Goal::ratioAtMost(kMedianRatioGoal));
}
BENCHMARK(BM_CameraToDecodedLatency)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
