// H.264 encode and decode frames per second at 1080p and 720p over 2400 frames, each beside references
// measured in the same run on the same input:
// - decode: libavcodec alone in this process with the decoder settings we use (pictures out in decode
//   order, slice threads), and `ffmpeg -benchmark` (its own timer, so process start is left out) both
//   with those settings and with ffmpeg's default frame threads, which hold pictures back;
// - encode: libx264 through libavcodec alone in this process with the settings our encoder uses, fed the
//   same pictures from memory (the row held to the goal), and `ffmpeg -benchmark` with those settings,
//   which reads its pictures from a raw file (shown only).
// Ours and the references take turns, five rounds for encoding and fifteen for decoding (a decode round takes
// about a second, its slice threads meet every other thread of the machine, and the rounds of one side alone
// spread by a quarter and more, ours and libavcodec's alike: a profile shows the same library doing the same
// work on both sides); each figure is the median of its rounds.
// Run: build/benchmarks/bench_CodecBenchmark

#include "app/capture/H264Encoder.h"
#include "app/capture/VideoFrameDecoder.h"

#include "MediaTestUtil.h"
#include "support/BenchTable.h"
#include "support/Rounds.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace {

constexpr int kFrames = 2400;
constexpr int kDistinctFrames = 30;
// Ours against the same library alone with the same settings, for both directions: the wrapper (its
// queue, its picture hand-over, its packet callback) may cost at most what the rounds' spread is.
constexpr double kDecodeGoal = 0.95;
constexpr double kEncodeGoal = 0.95;
constexpr int kDecodeRounds = 15;

using SteadyClock = std::chrono::steady_clock;

struct Fixture {
    QString size;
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

const QStringList& encoderArguments()
{
    static const QStringList arguments{"-c:v",     "libx264",     "-preset",    "veryfast", "-tune", "zerolatency",
                                       "-profile:v", "baseline", "-b:v",       "1M",       "-g",    "120"};
    return arguments;
}

const Fixture& fixture(int width, int height)
{
    static std::map<int, Fixture> made;
    auto found = made.find(width);
    if (found != made.end())
        return found->second;
    Fixture& f = made[width];
    f.size = QString("%1x%2").arg(width).arg(height);
    f.yuv = workDir().filePath(f.size + ".yuv");
    f.stream = workDir().filePath(f.size + ".h264");
    lc::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + f.size + ":rate=30", "-frames:v",
                      QString::number(kDistinctFrames), "-pix_fmt", "yuv420p", "-f", "rawvideo", f.yuv});
    lc::test::ffmpeg(QStringList{"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f.size, "-r", "30", "-stream_loop",
                                 "-1", "-i", f.yuv, "-frames:v", QString::number(kFrames)}
                     + encoderArguments() + QStringList{"-f", "h264", f.stream});
    const QByteArray raw = lc::test::readFile(f.yuv);
    const qsizetype pictureBytes = static_cast<qsizetype>(width) * height * 3 / 2;
    for (int i = 0; i < kDistinctFrames && (i + 1) * pictureBytes <= raw.size(); ++i) {
        lc::PixelBuffer picture(width, height, lc::PixelFormat::I420);
        const char* source = raw.constData() + i * pictureBytes;
        for (int plane = 0; plane < 3; ++plane)
            for (int row = 0; row < picture.planeHeight(plane); ++row) {
                std::memcpy(picture.mutablePlane(plane) + row * picture.stride(plane), source,
                            picture.planeWidthBytes(plane));
                source += picture.planeWidthBytes(plane);
            }
        f.pictures.push_back(picture);
    }
    f.accessUnits = lc::test::splitAccessUnits(lc::test::readFile(f.stream));
    return f;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = SteadyClock::now();
    work();
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The real time ffmpeg's own -benchmark timer gives for its transcoding loop, or -1.
double ffmpegBenchmarkSeconds(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-benchmark", "-y"} + arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    static const QRegularExpression rtime(QStringLiteral("bench: utime=\\S+ stime=\\S+ rtime=([0-9.]+)s"));
    const QRegularExpressionMatch match = rtime.match(QString::fromUtf8(process.readAllStandardError()));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

double ourDecodeSeconds(const Fixture& f)
{
    struct Counter : lc::VideoFrameDecoderDelegate {
        int pictures = 0;
        void displayDecodedFrame(const lc::PixelBuffer&, qint64) override { ++pictures; }
    };
    auto counter = std::make_shared<Counter>();
    lc::VideoFrameDecoder decoder;
    decoder.setDelegate(counter);
    const double seconds = secondsOf([&] {
        for (const QByteArray& unit : f.accessUnits)
            decoder.feed(unit);
    });
    return counter->pictures == kFrames ? seconds : -1;
}

// libavcodec with our decoder's settings and nothing else: each access unit sent, its picture taken.
double libavcodecDecodeSeconds(const Fixture& f)
{
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    codec->thread_type = FF_THREAD_SLICE;
    codec->thread_count = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = -1;
    if (avcodec_open2(codec, decoder, nullptr) == 0) {
        pictures = 0;
        const double seconds = secondsOf([&] {
            for (const QByteArray& unit : f.accessUnits) {
                if (av_new_packet(packet, static_cast<int>(unit.size())) < 0)
                    return;
                std::memcpy(packet->data, unit.constData(), unit.size());
                avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                while (avcodec_receive_frame(codec, frame) == 0) {
                    ++pictures;
                    av_frame_unref(frame);
                }
            }
        });
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        return pictures == kFrames ? seconds : -1;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    return -1;
}

double ourEncodeSeconds(const Fixture& f, int width, int height)
{
    size_t bytes = 0;
    auto encoder = lc::H264Encoder::setUp(width, height, [&](const QByteArray& unit) { bytes += unit.size(); }, [] {
        lc::EncoderCaptureSettings settings;
        settings.minimumBitrate = 1'000'000;
        return settings;
    });
    encoder->waitForQueue();
    encoder->encode(lc::PixelBuffer()); // take up the bit rate before timing frames
    encoder->waitForQueue();
    const double seconds = secondsOf([&] {
        for (int i = 0; i < kFrames; ++i)
            encoder->encode(f.pictures[i % f.pictures.size()]);
    });
    benchmark::DoNotOptimize(bytes);
    return bytes > 0 ? seconds : -1;
}

// libx264 through libavcodec in this process with our encoder's settings, fed the same pictures from
// memory the same way (each picture referred to, not copied), its packets taken as they come.
double libx264EncodeSeconds(const Fixture& f, int width, int height)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVPacket* packet = av_packet_alloc();
    double seconds = -1;
    if (codec && packet) {
        codec->width = width;
        codec->height = height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, 30};
        codec->framerate = AVRational{30, 1};
        codec->bit_rate = 1'000'000;
        codec->gop_size = 120;
        codec->max_b_frames = 0;
        codec->thread_count = 0;
        av_opt_set(codec->priv_data, "preset", "veryfast", 0);
        av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
        av_opt_set(codec->priv_data, "profile", "baseline", 0);
        if (avcodec_open2(codec, encoder, nullptr) == 0) {
            size_t bytes = 0;
            seconds = secondsOf([&] {
                for (int i = 0; i < kFrames; ++i) {
                    const lc::PixelBuffer& picture = f.pictures[i % f.pictures.size()];
                    AVFrame* frame = av_frame_alloc();
                    frame->width = width;
                    frame->height = height;
                    frame->format = AV_PIX_FMT_YUV420P;
                    frame->pts = i;
                    frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(picture.plane(0)), 1,
                                                     [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
                    for (int plane = 0; plane < 3; ++plane) {
                        frame->data[plane] = const_cast<uint8_t*>(picture.plane(plane));
                        frame->linesize[plane] = picture.stride(plane);
                    }
                    avcodec_send_frame(codec, frame);
                    av_frame_free(&frame);
                    while (avcodec_receive_packet(codec, packet) == 0) {
                        bytes += static_cast<size_t>(packet->size);
                        av_packet_unref(packet);
                    }
                }
            });
            if (bytes == 0)
                seconds = -1;
        }
    }
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    return seconds;
}

// Frames per second of each named run; none when a run failed.
lc::bench::Figures framesPerSecond(std::initializer_list<std::pair<const char*, double>> secondsOfRuns)
{
    lc::bench::Figures figures;
    for (const auto& [name, seconds] : secondsOfRuns) {
        if (seconds <= 0)
            return {};
        figures[name] = kFrames / seconds;
    }
    return figures;
}

void decode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Fixture& f = fixture(width, height);
    const std::string suffix = std::to_string(height) + "p";
    std::optional<lc::bench::AlternatedFigures> measured;
    for (auto _ : state) {
        measured = lc::bench::alternateFigures(
            "decode " + suffix + ", frames per second", [&] { return framesPerSecond({{"ours", ourDecodeSeconds(f)}}); },
            [&] {
                return framesPerSecond(
                    {{"libavcodec", libavcodecDecodeSeconds(f)},
                     {"ffmpeg low delay",
                      ffmpegBenchmarkSeconds({"-flags", "low_delay", "-thread_type", "slice", "-i", f.stream, "-f", "null", "-"})},
                     {"ffmpeg frame threads", ffmpegBenchmarkSeconds({"-i", f.stream, "-f", "null", "-"})}});
            },
            kDecodeRounds);
    }
    if (!measured) {
        state.SkipWithError("no round decoded on both sides");
        return;
    }
    state.counters["framesPerSecond"] = measured->ours["ours"];
    lc::bench::reportRow("decodeFramesPerSecond" + suffix, measured->pair("ours", "libavcodec"),
                         "libavcodec alone, same settings", lc::bench::Goal::ratioAtLeast(kDecodeGoal));
    lc::bench::reportRow("decodeFramesPerSecond" + suffix, measured->pair("ours", "ffmpeg low delay"),
                         "ffmpeg -benchmark, low delay slice threads", lc::bench::Goal::ratioAtLeast(kDecodeGoal));
    lc::bench::reportRow("decodeFramesPerSecond" + suffix, measured->pair("ours", "ffmpeg frame threads"),
                         "ffmpeg -benchmark, frame threads (holds pictures back)");
}

void encode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Fixture& f = fixture(width, height);
    const std::string suffix = std::to_string(height) + "p";
    std::optional<lc::bench::AlternatedFigures> measured;
    for (auto _ : state) {
        measured = lc::bench::alternateFigures(
            "encode " + suffix + ", frames per second",
            [&] { return framesPerSecond({{"ours", ourEncodeSeconds(f, width, height)}}); },
            [&] {
                return framesPerSecond(
                    {{"libx264", libx264EncodeSeconds(f, width, height)},
                     {"ffmpeg", ffmpegBenchmarkSeconds(QStringList{"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f.size,
                                                                   "-r", "30", "-stream_loop", "-1", "-i", f.yuv,
                                                                   "-frames:v", QString::number(kFrames)}
                                                       + encoderArguments() + QStringList{"-f", "null", "-"})}});
            });
    }
    if (!measured) {
        state.SkipWithError("no round encoded on both sides");
        return;
    }
    state.counters["framesPerSecond"] = measured->ours["ours"];
    lc::bench::reportRow("encodeFramesPerSecond" + suffix, measured->pair("ours", "libx264"),
                         "libx264 alone in process, same settings", lc::bench::Goal::ratioAtLeast(kEncodeGoal));
    // ffmpeg reads its raw pictures from a file and so is no fair reference; shown for comparison only.
    lc::bench::reportRow("encodeFramesPerSecond" + suffix, measured->pair("ours", "ffmpeg"),
                         "ffmpeg -benchmark libx264 from a raw file, same settings");
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
}

BENCHMARK(decode)->Apply(sizes);
BENCHMARK(encode)->Apply(sizes);

} // namespace
