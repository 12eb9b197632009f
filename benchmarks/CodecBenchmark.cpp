// H.264 encode and decode frames per second at 1080p and 720p over a 2400-frame stream, each beside references
// measured in the same run on the same input:
// - decode: libavcodec alone in this process with the decoder settings we use (pictures out in decode
//   order, slice threads; the row held to the goal), and `ffmpeg -benchmark` (its own timer, so process
//   start is left out) both with those settings and with ffmpeg's default frame threads, which hold
//   pictures back (shown only);
// - encode: libx264 through libavcodec alone in this process with the settings our encoder uses, fed the
//   same pictures from memory (the row held to the goal), and `ffmpeg -benchmark` with those settings,
//   which reads its pictures from a raw file (shown only).
// Ours and the library alone take turns frame by frame within a round (five rounds for encoding, fifteen
// for decoding, each decode round taking the stream twice over), and each side's figure is the rounds
// taken together. Both libraries run slice threads that meet every other thread of the machine once per
// picture, and the speed of one pass swings by a fifth in either direction with whatever else the machine
// does at that moment, ours and the library's alike (a profile shows the same library doing the same work
// on both sides), so whole passes one after the other compared the moments more than the two sides.
// ffmpeg, a process of its own, takes turns with ours round by round; those figures are medians.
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
// queue, its picture hand-over, its packet callback) may cost at most 5 %.
constexpr double kDecodeGoal = 0.95;
constexpr double kEncodeGoal = 0.95;
constexpr int kDecodeRounds = 15;
// Passes over the stream in one decode round, each side with one decoder for all of them.
constexpr int kDecodePasses = 2;
constexpr int kDecodedPictures = kFrames * kDecodePasses;

using SteadyClock = std::chrono::steady_clock;

struct Fixture {
    QString size;
    QString yuv;    // kDistinctFrames raw I420 pictures
    QString stream; // kFrames encoded the way our encoder does, for the decoders
    QString passes; // the stream kDecodePasses times over, for ffmpeg's decoders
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
    const QByteArray stream = lc::test::readFile(f.stream);
    f.accessUnits = lc::test::splitAccessUnits(stream);
    // Each copy begins with its parameter sets and a key frame, as a looped stream would. Without the file
    // ffmpeg fails and its rounds are left out, rather than counted over fewer pictures.
    const QString passes = workDir().filePath(f.size + "-passes.h264");
    if (lc::test::writeFile(passes, stream.repeated(kDecodePasses)))
        f.passes = passes;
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

// Our decoder as the application feeds it: one message per access unit, each picture handed to a delegate.
class OurDecoder {
public:
    OurDecoder() { decoder_.setDelegate(counter_); }
    void feed(const QByteArray& unit) { decoder_.feed(unit); }
    int pictures() const { return counter_->pictures; }

private:
    struct Counter : lc::VideoFrameDecoderDelegate {
        int pictures = 0;
        void displayDecodedFrame(const lc::PixelBuffer&, qint64) override { ++pictures; }
    };
    std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
    lc::VideoFrameDecoder decoder_;
};

// libavcodec with our decoder's settings and nothing else: each access unit sent, its picture taken.
class LibavcodecDecoder {
public:
    LibavcodecDecoder()
    {
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
        codec_ = avcodec_alloc_context3(decoder);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!codec_ || !packet_ || !frame_)
            return;
        codec_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        codec_->thread_type = FF_THREAD_SLICE;
        codec_->thread_count = 0;
        open_ = avcodec_open2(codec_, decoder, nullptr) == 0;
    }
    ~LibavcodecDecoder()
    {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
    }
    LibavcodecDecoder(const LibavcodecDecoder&) = delete;
    LibavcodecDecoder& operator=(const LibavcodecDecoder&) = delete;

    void feed(const QByteArray& unit)
    {
        if (!open_ || av_new_packet(packet_, static_cast<int>(unit.size())) < 0)
            return;
        std::memcpy(packet_->data, unit.constData(), unit.size());
        avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        while (avcodec_receive_frame(codec_, frame_) == 0) {
            ++pictures_;
            av_frame_unref(frame_);
        }
    }
    int pictures() const { return pictures_; }

private:
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool open_ = false;
    int pictures_ = 0;
};

// The time each side of a comparison in turns has spent in its own calls.
struct Turns {
    SteadyClock::duration ours{};
    SteadyClock::duration reference{};

    // Both sides' calls for item `item` of round `round`, each timed. Who goes first changes with every
    // item: the second finds the processors its threads wake already awake from the first, and is faster
    // by about 2 %.
    template <typename OursCall, typename ReferenceCall>
    void take(size_t item, int round, OursCall&& oursCall, ReferenceCall&& referenceCall)
    {
        if ((item + static_cast<size_t>(round)) % 2 == 1) {
            timed(ours, oursCall);
            timed(reference, referenceCall);
        } else {
            timed(reference, referenceCall);
            timed(ours, oursCall);
        }
    }

private:
    template <typename Call>
    static void timed(SteadyClock::duration& total, Call&& call)
    {
        const auto start = SteadyClock::now();
        call();
        total += SteadyClock::now() - start;
    }
};

// Seconds each side spent in one round; -1 for a side that lost frames.
struct SecondsInTurns {
    double ours = -1;
    double reference = -1;
};

// A side's time in seconds, or -1 when its frames were not all there.
double secondsOrLost(SteadyClock::duration time, bool whole)
{
    return whole ? std::chrono::duration<double>(time).count() : -1;
}

// Rounds of a comparison whose sides take turns frame by frame within each round, each round printed. A
// side's figure is all its frames over all its time, the rounds taken together: both sides' times then
// come from the same moments, which medians taken side by side would not keep (the round that gives one
// side its median need not give the other its median, and the rounds' speeds differ by a fifth).
std::optional<lc::bench::Alternated> framesPerSecondInTurns(const std::string& what, const std::string& reference,
                                                            int framesPerRound, int rounds,
                                                            const std::function<SecondsInTurns(int round)>& runRound)
{
    std::printf("%s, frames per second, %d rounds, both in turns within each (load %s)\n", what.c_str(), rounds,
                lc::bench::loadAverages().c_str());
    std::fflush(stdout);
    double oursSeconds = 0;
    double referenceSeconds = 0;
    int measured = 0;
    for (int round = 1; round <= rounds; ++round) {
        const SecondsInTurns seconds = runRound(round);
        if (seconds.ours <= 0 || seconds.reference <= 0) {
            std::printf("  round %d: a side lost frames (left out)\n", round);
            continue;
        }
        std::printf("  round %d: ours %.4g; %s %.4g\n", round, framesPerRound / seconds.ours, reference.c_str(),
                    framesPerRound / seconds.reference);
        std::fflush(stdout);
        oursSeconds += seconds.ours;
        referenceSeconds += seconds.reference;
        ++measured;
    }
    if (measured == 0)
        return std::nullopt;
    const double frames = static_cast<double>(measured) * framesPerRound;
    const lc::bench::Alternated figures{frames / oursSeconds, frames / referenceSeconds, measured};
    std::printf("  %d rounds together: ours %.4g; %s %.4g (load %s)\n", measured, figures.ours, reference.c_str(),
                figures.reference, lc::bench::loadAverages().c_str());
    std::fflush(stdout);
    return figures;
}

// Ours and libavcodec, each with a decoder of its own, take the stream in turns access unit by access unit:
// both see the machine as it is in that millisecond, where whole passes one after the other differ by a
// fifth in either direction.
SecondsInTurns decodeInTurns(const Fixture& f, int round)
{
    OurDecoder ours;
    LibavcodecDecoder libavcodec;
    Turns turns;
    for (int pass = 0; pass < kDecodePasses; ++pass)
        for (size_t i = 0; i < f.accessUnits.size(); ++i) {
            const QByteArray& unit = f.accessUnits[i];
            turns.take(i, round, [&] { ours.feed(unit); }, [&] { libavcodec.feed(unit); });
        }
    return {secondsOrLost(turns.ours, ours.pictures() == kDecodedPictures),
            secondsOrLost(turns.reference, libavcodec.pictures() == kDecodedPictures)};
}

// Our decoder alone over the stream's passes, in seconds; -1 when it lost a picture.
double ourDecodeSeconds(const Fixture& f)
{
    OurDecoder decoder;
    const double seconds = secondsOf([&] {
        for (int pass = 0; pass < kDecodePasses; ++pass)
            for (const QByteArray& unit : f.accessUnits)
                decoder.feed(unit);
    });
    return decoder.pictures() == kDecodedPictures ? seconds : -1;
}

// Our encoder as a cast runs it, at 1 Mbit/s, its units counted.
std::shared_ptr<lc::H264Encoder> ourEncoder(int width, int height, size_t& bytes)
{
    auto encoder = lc::H264Encoder::setUp(width, height, [&bytes](const QByteArray& unit) { bytes += unit.size(); }, [] {
        lc::EncoderCaptureSettings settings;
        settings.minimumBitrate = 1'000'000;
        return settings;
    });
    encoder->waitForQueue();
    encoder->encode(lc::PixelBuffer()); // take up the bit rate before timing frames
    encoder->waitForQueue();
    return encoder;
}

// libx264 through libavcodec in this process with our encoder's settings, fed the same pictures from
// memory the same way (each picture referred to, not copied), its packets taken as they come.
class Libx264Encoder {
public:
    Libx264Encoder(int width, int height) : width_(width), height_(height)
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        codec_ = encoder ? avcodec_alloc_context3(encoder) : nullptr;
        packet_ = av_packet_alloc();
        if (!codec_ || !packet_)
            return;
        codec_->width = width;
        codec_->height = height;
        codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        codec_->time_base = AVRational{1, 30};
        codec_->framerate = AVRational{30, 1};
        codec_->bit_rate = 1'000'000;
        codec_->gop_size = 120;
        codec_->max_b_frames = 0;
        codec_->thread_count = 0;
        av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
        av_opt_set(codec_->priv_data, "tune", "zerolatency", 0);
        av_opt_set(codec_->priv_data, "profile", "baseline", 0);
        open_ = avcodec_open2(codec_, encoder, nullptr) == 0;
    }
    ~Libx264Encoder()
    {
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
    }
    Libx264Encoder(const Libx264Encoder&) = delete;
    Libx264Encoder& operator=(const Libx264Encoder&) = delete;

    void encode(const lc::PixelBuffer& picture)
    {
        if (!open_)
            return;
        AVFrame* frame = av_frame_alloc();
        frame->width = width_;
        frame->height = height_;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->pts = nextPts_++;
        frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(picture.plane(0)), 1, [](void*, uint8_t*) {}, nullptr,
                                         AV_BUFFER_FLAG_READONLY);
        for (int plane = 0; plane < 3; ++plane) {
            frame->data[plane] = const_cast<uint8_t*>(picture.plane(plane));
            frame->linesize[plane] = picture.stride(plane);
        }
        avcodec_send_frame(codec_, frame);
        av_frame_free(&frame);
        while (avcodec_receive_packet(codec_, packet_) == 0) {
            bytes_ += static_cast<size_t>(packet_->size);
            av_packet_unref(packet_);
        }
    }
    size_t bytes() const { return bytes_; }

private:
    int width_;
    int height_;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool open_ = false;
    int64_t nextPts_ = 0;
    size_t bytes_ = 0;
};

// Ours and libx264 alone, each with an encoder of its own, take the pictures in turns one by one.
SecondsInTurns encodeInTurns(const Fixture& f, int width, int height, int round)
{
    size_t oursBytes = 0;
    const std::shared_ptr<lc::H264Encoder> ours = ourEncoder(width, height, oursBytes);
    Libx264Encoder libx264(width, height);
    Turns turns;
    for (size_t i = 0; i < static_cast<size_t>(kFrames); ++i) {
        const lc::PixelBuffer& picture = f.pictures[i % f.pictures.size()];
        turns.take(i, round, [&] { ours->encode(picture); }, [&] { libx264.encode(picture); });
    }
    return {secondsOrLost(turns.ours, oursBytes > 0), secondsOrLost(turns.reference, libx264.bytes() > 0)};
}

// Our encoder alone over the pictures, in seconds; -1 when it gave nothing.
double ourEncodeSeconds(const Fixture& f, int width, int height)
{
    size_t bytes = 0;
    const std::shared_ptr<lc::H264Encoder> encoder = ourEncoder(width, height, bytes);
    const double seconds = secondsOf([&] {
        for (int i = 0; i < kFrames; ++i)
            encoder->encode(f.pictures[i % f.pictures.size()]);
    });
    return bytes > 0 ? seconds : -1;
}

// Frames per second of a run of `frames` pictures; -1 when the run failed.
double framesPerSecond(int frames, double seconds)
{
    return seconds > 0 ? frames / seconds : -1;
}

// Frames per second of each named run of `frames` pictures; none when a run failed.
lc::bench::Figures framesPerSecond(int frames, std::initializer_list<std::pair<const char*, double>> secondsOfRuns)
{
    lc::bench::Figures figures;
    for (const auto& [name, seconds] : secondsOfRuns) {
        if (seconds <= 0)
            return {};
        figures[name] = framesPerSecond(frames, seconds);
    }
    return figures;
}

void decode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Fixture& f = fixture(width, height);
    const std::string suffix = std::to_string(height) + "p";
    std::optional<lc::bench::Alternated> inProcess;
    std::optional<lc::bench::AlternatedFigures> againstFfmpeg;
    for (auto _ : state) {
        inProcess = framesPerSecondInTurns("decode " + suffix + " beside libavcodec", "libavcodec", kDecodedPictures,
                                           kDecodeRounds, [&](int round) { return decodeInTurns(f, round); });
        // ffmpeg runs as a process of its own, so it can only take turns with ours round by round.
        const QStringList input{"-i", f.passes};
        againstFfmpeg = lc::bench::alternateFigures(
            "decode " + suffix + " beside ffmpeg, frames per second",
            [&] { return framesPerSecond(kDecodedPictures, {{"ours", ourDecodeSeconds(f)}}); },
            [&] {
                return framesPerSecond(
                    kDecodedPictures,
                    {{"ffmpeg low delay", ffmpegBenchmarkSeconds(QStringList{"-flags", "low_delay", "-thread_type", "slice"}
                                                                 + input + QStringList{"-f", "null", "-"})},
                     {"ffmpeg frame threads", ffmpegBenchmarkSeconds(input + QStringList{"-f", "null", "-"})}});
            },
            kDecodeRounds);
    }
    if (!inProcess || !againstFfmpeg) {
        state.SkipWithError("no round decoded on both sides");
        return;
    }
    state.counters["framesPerSecond"] = inProcess->ours;
    lc::bench::reportRow("decodeFramesPerSecond" + suffix, *inProcess,
                         "libavcodec alone, same settings, in turns", lc::bench::Goal::ratioAtLeast(kDecodeGoal));
    // Shown only: against a process of its own, whose rounds spread by a fifth, the same comparison gave
    // 0.94 to 1.11 in three runs on one quiet machine, too wide to judge a goal of a few per cent.
    lc::bench::reportRow("decodeFramesPerSecond" + suffix, againstFfmpeg->pair("ours", "ffmpeg low delay"),
                         "ffmpeg -benchmark, low delay slice threads");
    lc::bench::reportRow("decodeFramesPerSecond" + suffix, againstFfmpeg->pair("ours", "ffmpeg frame threads"),
                         "ffmpeg -benchmark, frame threads (holds pictures back)");
}

void encode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Fixture& f = fixture(width, height);
    const std::string suffix = std::to_string(height) + "p";
    std::optional<lc::bench::Alternated> inProcess;
    std::optional<lc::bench::Alternated> againstFfmpeg;
    for (auto _ : state) {
        inProcess = framesPerSecondInTurns("encode " + suffix + " beside libx264", "libx264", kFrames,
                                           lc::bench::kRounds,
                                           [&](int round) { return encodeInTurns(f, width, height, round); });
        againstFfmpeg = lc::bench::alternate(
            "encode " + suffix + " beside ffmpeg, frames per second",
            [&] { return framesPerSecond(kFrames, ourEncodeSeconds(f, width, height)); },
            [&] {
                return framesPerSecond(
                    kFrames, ffmpegBenchmarkSeconds(QStringList{"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f.size,
                                                                "-r", "30", "-stream_loop", "-1", "-i", f.yuv,
                                                                "-frames:v", QString::number(kFrames)}
                                                    + encoderArguments() + QStringList{"-f", "null", "-"}));
            });
    }
    if (!inProcess || !againstFfmpeg) {
        state.SkipWithError("no round encoded on both sides");
        return;
    }
    state.counters["framesPerSecond"] = inProcess->ours;
    lc::bench::reportRow("encodeFramesPerSecond" + suffix, *inProcess, "libx264 alone in process, same settings, in turns",
                         lc::bench::Goal::ratioAtLeast(kEncodeGoal));
    // ffmpeg reads its raw pictures from a file and so is no fair reference; shown for comparison only.
    lc::bench::reportRow("encodeFramesPerSecond" + suffix, *againstFfmpeg,
                         "ffmpeg -benchmark libx264 from a raw file, same settings");
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
}

BENCHMARK(decode)->Apply(sizes);
BENCHMARK(encode)->Apply(sizes);

} // namespace
