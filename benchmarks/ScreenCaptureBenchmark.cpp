// Cost of X11 screen capture plus conversion for one 1920x1080 frame: the X11 stream runs flat out
// (asked for 1000 frames a second) on the display, to NV12 at full size; beside it, the same work done
// by `ffmpeg -f x11grab` on the same display. Needs DISPLAY (an Xvfb of 1920x1080 will do).

#include "platform/capture/X11ScreenSource.h"
#include "support/BenchTable.h"
#include "support/TestUtil.h"
#include "support/X11TestWindows.h"

#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

double ourMsPerFrame = -1; // measured first, reported beside ffmpeg's figure

class Counter : public lc::CaptureStreamOutput {
public:
    void streamDidOutputSample(const lc::CaptureSample&) override { ++count; }
    void streamDidOutputAudio(const lc::SampleBuffer&) override {}
    void streamDidStopWithError(const lc::CaptureError&) override {}
    std::atomic<int> count{0};
};

void BM_X11CaptureAndConvert1080p(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    lc::X11ScreenSource source;
    const auto content = lc::test::contentNow(source);
    if (!content || content->displays.empty()) {
        state.SkipWithError("no display listed");
        return;
    }
    lc::StreamConfiguration configuration;
    configuration.pixelFormat = lc::PixelFormat::NV12;
    configuration.minimumFrameIntervalRate = 1000;
    double msPerFrame = 0;
    for (auto _ : state) {
        auto stream = source.makeStream(lc::ContentFilter::forDisplay(content->displays[0], {}, {}), configuration);
        auto counter = std::make_shared<Counter>();
        stream->addStreamOutput(counter, lc::CaptureOutputType::screen);
        stream->startCapture();
        lc::test::waitUntil([&] { return counter->count >= 5; }, 10000); // warm up
        const int start = counter->count;
        QElapsedTimer timer;
        timer.start();
        lc::test::waitUntil([&] { return counter->count - start >= 300; }, 60000);
        const double elapsedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        msPerFrame = elapsedMs / std::max(1, counter->count - start);
        bool stopped = false;
        stream->stopCapture([&](std::optional<lc::CaptureError>) { stopped = true; });
        lc::test::waitUntil([&] { return stopped; });
    }
    state.counters["captureConvertMsPerFrame"] = msPerFrame;
    ourMsPerFrame = msPerFrame;
}
BENCHMARK(BM_X11CaptureAndConvert1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FfmpegX11Grab1080p(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    constexpr int kFrames = 300;
    double msPerFrame = 0;
    for (auto _ : state) {
        QProcess ffmpeg;
        QElapsedTimer timer;
        timer.start();
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                      QStringLiteral("-framerate"), QStringLiteral("1000"), QStringLiteral("-video_size"),
                      QStringLiteral("1920x1080"), QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
                      QStringLiteral("-frames:v"), QString::number(kFrames), QStringLiteral("-pix_fmt"),
                      QStringLiteral("nv12"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg x11grab failed");
            return;
        }
        msPerFrame = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kFrames;
    }
    state.counters["captureConvertMsPerFrame"] = msPerFrame;
    lc::bench::reportRow("x11CaptureConvertMsPerFrame1080p", ourMsPerFrame, msPerFrame,
                         "ffmpeg -f x11grab, process start included");
}
BENCHMARK(BM_FfmpegX11Grab1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
