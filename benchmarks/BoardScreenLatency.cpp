// The board's screen, from an H.264 message to the picture on screen, at 1080p: the time from handing a
// picture's message to the player to the moment that picture has been drawn, and the CPU time spent per
// picture, over the same 300 pictures (10 s at 30 fps, a key frame a second), ours and the reference in
// turns over five rounds of one run:
// - plain: appsrc ! h264parse ! avdec_h264 ! videoconvert ! ximagesink, timed to the picture reaching
//   the sink (sync=false), the shortest way GStreamer puts H.264 on an X screen;
// - ours: the board view's LCPlayer in a window of its own, timed to the end of its paint.
// Each picture goes in only when the one before it is out, so the figures are per picture, not a queue.

#include "app/boardview/LCPlayer.h"
#include "platform/foundation/Log.h"
#include "support/BenchTable.h"
#include "support/LatencySamples.h"
#include "support/MediaTestUtil.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kFrames = 300;
constexpr double kLatencyRatioGoal = 1.5;
constexpr double kCpuRatioGoal = 1.5;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

struct Run {
    std::vector<double> latencyMs;
    double cpuMsPerPicture = 0;
};

std::vector<QByteArray> makeStream(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("board.h264");
    if (!lc::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v", QString::number(kFrames),
                           "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-g", "30",
                           "-tune", "zerolatency", "-f", "h264", path}))
        return {};
    return lc::test::splitAccessUnits(lc::test::readFile(path));
}

GstPadProbeReturn pictureArrived(GstPad*, GstPadProbeInfo*, gpointer arrived)
{
    static_cast<std::atomic<int>*>(arrived)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

Run plainRun(const std::vector<QByteArray>& units)
{
    Run run;
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "appsrc name=src is-live=true format=time caps=video/x-h264,stream-format=byte-stream,alignment=au "
        "! h264parse ! avdec_h264 ! videoconvert ! ximagesink name=sink sync=false",
        &error);
    if (!pipeline) {
        std::fprintf(stderr, "BoardScreenLatency: no plain pipeline: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return run;
    }
    std::atomic<int> arrived{0};
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, pictureArrived, &arrived, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const double cpuBefore = cpuSeconds();
    for (size_t i = 0; i < units.size(); ++i) {
        GstBuffer* buffer = gst_buffer_new_memdup(units[i].constData(), static_cast<gsize>(units[i].size()));
        GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(i) * GST_SECOND / 30;
        const auto start = SteadyClock::now();
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        while (arrived.load() <= static_cast<int>(i) && msSince(start) < 2000)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        run.latencyMs.push_back(msSince(start));
    }
    run.cpuMsPerPicture = (cpuSeconds() - cpuBefore) * 1000 / static_cast<double>(units.size());
    gst_object_unref(source);
    lc::bench::endPipeline(pipeline);
    return run;
}

Run ourRun(const std::vector<QByteArray>& units)
{
    Run run;
    lc::LCPlayer player;
    player.resize(1280, 720);
    player.show();
    lc::test::pump(300);
    const double cpuBefore = cpuSeconds();
    for (const QByteArray& unit : units) {
        const qint64 drawn = player.picturesDrawn();
        const auto start = SteadyClock::now();
        player.handleVideoPacket(unit);
        while (player.picturesDrawn() == drawn && msSince(start) < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        run.latencyMs.push_back(msSince(start));
    }
    run.cpuMsPerPicture = (cpuSeconds() - cpuBefore) * 1000 / static_cast<double>(units.size());
    return run;
}

void boardScreen1080p(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::vector<QByteArray> units = makeStream(dir);
    if (units.size() != static_cast<size_t>(kFrames)) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs the X server of scripts/bench");
        return;
    }
    const auto figuresOf = [](const Run& run) {
        lc::bench::Figures figures = lc::bench::latencyRound(lc::bench::latencyFigures(run.latencyMs));
        if (!figures.empty())
            figures["CPU ms per picture"] = run.cpuMsPerPicture;
        return figures;
    };
    std::optional<lc::bench::AlternatedFigures> measured;
    for (auto _ : state)
        measured = lc::bench::alternateFigures(
            "H.264 message to the picture on screen, 1080p", [&] { return figuresOf(ourRun(units)); },
            [&] { return figuresOf(plainRun(units)); });
    if (!measured) {
        state.SkipWithError("no round drew pictures on both sides");
        return;
    }
    lc::bench::setLatencyCounters(state, lc::bench::latencyOfRounds(measured->reference),
                                  lc::bench::latencyOfRounds(measured->ours));
    state.counters["cpuMsPerPictureOurs"] = (*measured)["CPU ms per picture"].ours;
    state.counters["cpuMsPerPicturePlain"] = (*measured)["CPU ms per picture"].reference;
    const std::string reference = "appsrc ! avdec_h264 ! videoconvert ! ximagesink";
    lc::bench::reportRow("boardFrameToScreenMsMedian1080p", (*measured)["median ms"], reference,
                         lc::bench::Goal::ratioAtMost(kLatencyRatioGoal));
    lc::bench::reportRow("boardFrameToScreenMsP95_1080p", (*measured)["p95 ms"], reference);
    lc::bench::reportRow("cpuMsPerPicture1080p", (*measured)["CPU ms per picture"], reference,
                         lc::bench::Goal::ratioAtMost(kCpuRatioGoal));
}

} // namespace

BENCHMARK(boardScreen1080p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
