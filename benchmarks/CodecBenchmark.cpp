// Encode and decode frames per second at 1080p and 720p, beside the ffmpeg command line doing the same
// work on the same input in the same run. Run: build/benchmarks/bench_CodecBenchmark

#include "app/capture/H264Encoder.h"
#include "app/capture/VideoFrameDecoder.h"

#include "MediaTestUtil.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>

namespace {

constexpr int kFrames = 240;
constexpr int kDistinctFrames = 30;

struct Fixture {
    QString yuv;    // kDistinctFrames raw I420 pictures
    QString stream; // kFrames encoded the way our encoder does, for the decoders
    std::vector<lc::PixelBuffer> pictures;
    std::vector<QByteArray> accessUnits;
};

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

const Fixture& fixture(int width, int height)
{
    static std::map<int, Fixture> made;
    auto found = made.find(width);
    if (found != made.end())
        return found->second;
    Fixture& f = made[width];
    const QString size = QString("%1x%2").arg(width).arg(height);
    f.yuv = workDir().filePath(size + ".yuv");
    f.stream = workDir().filePath(size + ".h264");
    lc::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30", "-frames:v",
                      QString::number(kDistinctFrames), "-pix_fmt", "yuv420p", "-f", "rawvideo", f.yuv});
    lc::test::ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-r", "30", "-stream_loop", "-1", "-i", f.yuv,
                      "-frames:v", QString::number(kFrames), "-c:v", "libx264", "-preset", "veryfast", "-tune",
                      "zerolatency", "-profile:v", "baseline", "-b:v", "1M", "-g", "120", "-f", "h264", f.stream});
    const QByteArray raw = lc::test::readFile(f.yuv);
    const qsizetype pictureBytes = static_cast<qsizetype>(width) * height * 3 / 2;
    for (int i = 0; i < kDistinctFrames && (i + 1) * pictureBytes <= raw.size(); ++i) {
        lc::PixelBuffer picture(width, height, lc::PixelFormat::I420);
        const char* source = raw.constData() + i * pictureBytes;
        for (int plane = 0; plane < 3; ++plane)
            for (int row = 0; row < picture.planeHeight(plane); ++row) {
                std::memcpy(picture.mutablePlane(plane) + row * picture.stride(plane), source, picture.planeWidthBytes(plane));
                source += picture.planeWidthBytes(plane);
            }
        f.pictures.push_back(picture);
    }
    f.accessUnits = lc::test::splitAccessUnits(lc::test::readFile(f.stream));
    return f;
}

void reportFps(benchmark::State& state, int frames)
{
    state.counters["framesPerSecond"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

void ourEncode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Fixture& f = fixture(width, height);
    size_t bytes = 0;
    for (auto _ : state) {
        auto encoder = lc::H264Encoder::setUp(width, height, [&](const QByteArray& unit) { bytes += unit.size(); },
                                              [] {
                                                  lc::EncoderCaptureSettings settings;
                                                  settings.minimumBitrate = 1'000'000;
                                                  return settings;
                                              });
        encoder->waitForQueue();
        encoder->encode(lc::PixelBuffer()); // take up the bit rate before timing frames
        encoder->waitForQueue();
        for (int i = 0; i < kFrames; ++i)
            encoder->encode(f.pictures[i % f.pictures.size()]);
    }
    benchmark::DoNotOptimize(bytes);
    reportFps(state, kFrames);
}

void ourDecode(benchmark::State& state)
{
    const Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    struct Counter : lc::VideoFrameDecoderDelegate {
        int pictures = 0;
        void displayDecodedFrame(const lc::PixelBuffer&, qint64) override { ++pictures; }
    };
    auto counter = std::make_shared<Counter>();
    for (auto _ : state) {
        lc::VideoFrameDecoder decoder;
        decoder.setDelegate(counter);
        for (const QByteArray& unit : f.accessUnits)
            decoder.feed(unit);
    }
    reportFps(state, static_cast<int>(f.accessUnits.size()));
}

void ffmpegRun(benchmark::State& state, const QStringList& arguments, int frames)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!lc::test::ffmpeg(arguments))
            state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    reportFps(state, frames);
}

void ffmpegEncode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Fixture& f = fixture(width, height);
    ffmpegRun(state,
              {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", QString("%1x%2").arg(width).arg(height), "-r", "30",
               "-stream_loop", "-1", "-i", f.yuv, "-frames:v", QString::number(kFrames), "-c:v", "libx264", "-preset",
               "veryfast", "-tune", "zerolatency", "-profile:v", "baseline", "-b:v", "1M", "-g", "120", "-f", "null", "-"},
              kFrames);
}

// ffmpeg's own choice of threads (frame threads, which hold pictures back).
void ffmpegDecode(benchmark::State& state)
{
    const Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ffmpegRun(state, {"-i", f.stream, "-f", "null", "-"}, kFrames);
}

// The same constraint as ours: each picture out before the next is read.
void ffmpegDecodeLowDelay(benchmark::State& state)
{
    const Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ffmpegRun(state, {"-flags", "low_delay", "-thread_type", "slice", "-i", f.stream, "-f", "null", "-"}, kFrames);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(ourEncode)->Apply(sizes)->UseRealTime();
BENCHMARK(ffmpegEncode)->Apply(sizes)->UseManualTime();
BENCHMARK(ourDecode)->Apply(sizes)->UseRealTime();
BENCHMARK(ffmpegDecode)->Apply(sizes)->UseManualTime();
BENCHMARK(ffmpegDecodeLowDelay)->Apply(sizes)->UseManualTime();

} // namespace
