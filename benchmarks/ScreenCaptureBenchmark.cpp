// X11 display capture, two figures, each beside a reference measured in the same run.
// - Cost of capture plus conversion for one 1920x1080 and one 3840x2160 frame: the X11 stream runs flat
//   out (asked for 1000 frames a second) on an Xvfb of that size, to NV12 at full size; beside it, the
//   same work done by `ffmpeg -f x11grab` on the same display, alternated over five rounds. Needs Xvfb.
// - Capture-to-decoded latency of a display cast through WebRTC, read from the frame number the screen
//   shows (support/DisplayCastLatency.h). Ours: the X11 source and the screen recorder feed one
//   RTCClient, a second one on loopback decodes. The reference: the plain GStreamer pipeline measured
//   in the same run. Runs only inside the test network namespace (ICE).

#include "app/capture/ScreenRecorder.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/capture/X11ScreenSource.h"
#include "support/Rounds.h"
#include "support/BenchTable.h"
#include "support/DisplayCastLatency.h"
#include "support/LatencySamples.h"
#include "support/ProcessCpu.h"
#include "support/PrivateXServer.h"
#include "support/TestUtil.h"
#include "support/WebRTCTestPeers.h"
#include "support/X11TestWindows.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

class Counter : public lc::CaptureStreamOutput {
public:
    void streamDidOutputSample(const lc::CaptureSample&) override { ++count; }
    void streamDidOutputAudio(const lc::SampleBuffer&) override {}
    void streamDidStopWithError(const lc::CaptureError&) override {}
    std::atomic<int> count{0};
};

// Wall time and CPU time (every thread of this process: ours runs its grab and its conversion on
// threads of their own) per frame of our X11 stream run flat out (asked for 1000 frames a second) on the
// display DISPLAY names, to NV12 at full size; none when it cannot run.
lc::bench::Figures ourCaptureMsPerFrame(int frames)
{
    lc::X11ScreenSource source;
    const auto content = lc::test::contentNow(source);
    if (!content || content->displays.empty())
        return {};
    lc::StreamConfiguration configuration;
    configuration.pixelFormat = lc::PixelFormat::NV12;
    configuration.minimumFrameIntervalRate = 1000;
    auto stream = source.makeStream(lc::ContentFilter::forDisplay(content->displays[0], {}, {}), configuration);
    auto counter = std::make_shared<Counter>();
    stream->addStreamOutput(counter, lc::CaptureOutputType::screen);
    stream->startCapture();
    lc::test::waitUntil([&] { return counter->count >= 5; }, 10000); // warm up
    const int start = counter->count;
    const double cpuBefore = lc::bench::selfCpuMs();
    QElapsedTimer timer;
    timer.start();
    lc::test::waitUntil([&] { return counter->count - start >= frames; }, 60000);
    const double elapsedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double cpuMs = lc::bench::selfCpuMs() - cpuBefore;
    const int counted = counter->count - start;
    bool stopped = false;
    stream->stopCapture([&](std::optional<lc::CaptureError>) { stopped = true; });
    lc::test::waitUntil([&] { return stopped; });
    if (counted <= 0)
        return {};
    return {{"ms per frame", elapsedMs / counted}, {"CPU ms per frame", cpuMs / counted}};
}

// The same work by `ffmpeg -f x11grab` on the same display: its own -benchmark figures cover its grab and
// convert loop (rtime), and the CPU time its process spent from then on (utime plus stime).
lc::bench::Figures ffmpegCaptureMsPerFrame(int frames, const QSize& size)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-benchmark"),
                  QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-draw_mouse"), QStringLiteral("0"),
                  QStringLiteral("-framerate"), QStringLiteral("1000"), QStringLiteral("-video_size"),
                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("-i"),
                  qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QString::number(frames),
                  QStringLiteral("-sws_flags"), QStringLiteral("neighbor"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("nv12"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    static const QRegularExpression bench(QStringLiteral("bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s"));
    const QRegularExpressionMatch match = bench.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!match.hasMatch())
        return {};
    const auto perFrame = [&](int group) { return match.captured(group).toDouble() * 1000.0 / frames; };
    return {{"ms per frame", perFrame(3)}, {"CPU ms per frame", perFrame(1) + perFrame(2)}};
}

// Capture plus conversion at 1080p and 2160p, each on an X server of that size of its own, ours and
// ffmpeg's alternated.
void BM_X11CaptureAndConvert(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const QSize size(lines * 16 / 9, lines);
    const int frames = lines > 1080 ? 100 : 300;
    lc::test::PrivateXServer server(
        {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    if (!server.start()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const QByteArray previousDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display().toUtf8());
    std::optional<lc::bench::AlternatedFigures> medians;
    for (auto _ : state)
        medians = lc::bench::alternateFigures(
            QStringLiteral("X11 capture + NV12 conversion, %1p, ms per frame").arg(lines).toStdString(),
            [&] { return ourCaptureMsPerFrame(frames); }, [&] { return ffmpegCaptureMsPerFrame(frames, size); });
    qputenv("DISPLAY", previousDisplay);
    if (!medians) {
        state.SkipWithError("a capture failed");
        return;
    }
    const lc::bench::Alternated wall = (*medians)["ms per frame"];
    const lc::bench::Alternated cpu = (*medians)["CPU ms per frame"];
    state.counters["captureConvertMsPerFrame"] = wall.ours;
    state.counters["ffmpegMsPerFrame"] = wall.reference;
    state.counters["captureConvertCpuMsPerFrame"] = cpu.ours;
    state.counters["ffmpegCpuMsPerFrame"] = cpu.reference;
    const std::string reference = "ffmpeg -f x11grab -draw_mouse 0 -sws_flags neighbor (its loop only)";
    lc::bench::reportRow("x11CaptureConvertMsPerFrame" + std::to_string(lines) + "p", wall, reference,
                         lc::bench::Goal::ratioAtMost(1.0));
    // Ours grabs and converts on threads of their own, ffmpeg in one loop: the CPU each spends per frame
    // is the fair comparison.
    lc::bench::reportRow("x11CaptureConvertCpuMsPerFrame" + std::to_string(lines) + "p", cpu, reference,
                         lc::bench::Goal::ratioAtMost(1.0));
}
BENCHMARK(BM_X11CaptureAndConvert)->Arg(1080)->Arg(2160)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr double kLatencyMedianRatioGoal = 1.5;

using lc::bench::CaptureToDecoded;

// Ours: the real X11 source and screen recorder into one RTCClient, decoded by a second one.
bool measureOurDisplayCast(CaptureToDecoded& book, int screenWidth, QSize* size)
{
    auto x11 = std::make_shared<lc::X11ScreenSource>();
    const auto content = lc::test::contentNow(*x11);
    if (!content || content->displays.empty())
        return false;
    const lc::CaptureDisplay display = content->displays[0];
    auto source = lc::bench::seeingSource(x11, [&book, screenWidth](const lc::CaptureSample& sample) {
        book.capturedFrame(sample.imageBuffer, sample.presentationTimeNs, screenWidth);
    });
    // The display's own size, as a cast at the default scale sends it.
    lc::resetCaptureSettings();
    lc::HomeManger::resetShared();
    lc::HomeManger::shared().mirrorContentType = lc::MirrorContentType::screen;
    lc::HomeManger::shared().currentMirrorContent = lc::MirrorContent(display.name, display.displayID, QImage());

    std::mutex mutex;
    lc::test::LoopbackCall call(display.frame.width(), display.frame.height(), lc::kDefaultCaptureFPS);
    call.pumpFrames = false;
    call.onFrame = [&](const lc::PixelBuffer& frame, lc::MediaTime) {
        {
            std::lock_guard lock(mutex);
            *size = QSize(frame.width(), frame.height());
        }
        book.decodedFrame(frame, screenWidth);
    };
    if (!call.start())
        return false;
    auto recorder = lc::ScreenRecorder::create(source);
    recorder->videoSource = call.offerer->videoSource();
    recorder->start();
    const bool measured = book.measure();
    bool stopped = false;
    recorder->stop([&] { stopped = true; });
    lc::test::waitUntil([&] { return stopped; });
    call.stop();
    lc::HomeManger::resetShared();
    lc::resetCaptureSettings();
    return measured;
}

void BM_DisplayCastCaptureToDecodedLatency(benchmark::State& state)
{
    const auto run = lc::bench::measureBesidePlain(state, "ScreenCaptureBenchmark", &measureOurDisplayCast,
                                                   "no frames decoded through the two clients");
    if (!run)
        return;
    const auto& [ours, plain, oursCpu, plainCpu, size, rounds] = *run;
    const double medianRatio = ours.medianMs / plain.medianMs;
    const double p95Ratio = ours.p95Ms / plain.p95Ms;

    std::printf("\ndisplay cast, capture time stamp to decoded picture, %dx%d at %d fps   median ms   p95 ms   frames\n",
                size.width(), size.height(), lc::kDefaultCaptureFPS);
    std::printf("plain: ximagesrc ! x264enc ! RTP over loopback UDP ! avdec_h264        %9.2f %8.2f %8zu\n",
                plain.medianMs, plain.p95Ms, plain.frames);
    std::printf("ours: X11 source, screen recorder, two RTCClients over webrtcbin        %9.2f %8.2f %8zu\n",
                ours.medianMs, ours.p95Ms, ours.frames);
    std::printf("ratio ours / plain                                                      %9.2f %8.2f\n\n",
                medianRatio, p95Ratio);
    const std::string reference = "ximagesrc ! x264enc ! RTP/UDP ! avdec_h264 on loopback";
    lc::bench::reportRow("displayCastCaptureToDecodedMsMedian", {ours.medianMs, plain.medianMs, rounds}, reference,
                         lc::bench::Goal::ratioAtMost(kLatencyMedianRatioGoal));
    lc::bench::reportRow("displayCastCaptureToDecodedMsP95", {ours.p95Ms, plain.p95Ms, rounds}, reference);
}
BENCHMARK(BM_DisplayCastCaptureToDecodedLatency)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
