#include "support/LatencySamples.h"

#include "app/core/CaptureSettings.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "support/TestUtil.h"

#include <QNetworkInterface>

#include <benchmark/benchmark.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>

namespace lc::bench {
namespace {

constexpr int kFirstPictureTimeoutMs = 20000;
constexpr int kSettleMs = 2000;
constexpr int kMeasureMs = 4000;

GstFlowReturn onDecoded(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        (*static_cast<PlainH264Receiver::Picture*>(data))(static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                                          GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                                                          GST_VIDEO_FRAME_WIDTH(&frame));
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

LatencyFigures latencyFigures(std::vector<double> samplesMs)
{
    if (samplesMs.empty())
        return {};
    std::sort(samplesMs.begin(), samplesMs.end());
    auto percentile = [&](double p) { return samplesMs[static_cast<size_t>(p * static_cast<double>(samplesMs.size() - 1))]; };
    return {percentile(0.5), percentile(0.95), samplesMs.size()};
}

Figures latencyRound(const LatencyFigures& figures)
{
    if (figures.frames == 0)
        return {};
    return {{"median ms", figures.medianMs}, {"p95 ms", figures.p95Ms}, {"frames", static_cast<double>(figures.frames)}};
}

LatencyFigures latencyOfRounds(const Figures& medians)
{
    const auto figure = [&medians](const char* name) {
        const auto found = medians.find(name);
        return found == medians.end() ? 0.0 : found->second;
    };
    return {figure("median ms"), figure("p95 ms"), static_cast<size_t>(figure("frames"))};
}

void setLatencyCounters(benchmark::State& state, const LatencyFigures& plain, const LatencyFigures& ours)
{
    state.counters["plainCaptureToDecodedMsMedian"] = plain.medianMs;
    state.counters["plainCaptureToDecodedMsP95"] = plain.p95Ms;
    state.counters["captureToDecodedMsMedian"] = ours.medianMs;
    state.counters["captureToDecodedMsP95"] = ours.p95Ms;
    state.counters["medianRatio"] = ours.medianMs / plain.medianMs;
    state.counters["p95Ratio"] = ours.p95Ms / plain.p95Ms;
    state.counters["framesDecoded"] = static_cast<double>(ours.frames);
}

bool prepareLoopbackCall(benchmark::State& state, const char* program)
{
    if (qEnvironmentVariable("LC_TEST_SANDBOX") != QLatin1String("1") ||
        !QNetworkInterface::interfaceFromName(QStringLiteral("lc-test0")).isValid()) {
        std::fprintf(stderr, "[%s] not inside the test network namespace (veth lc-test0, LC_TEST_SANDBOX=1): ICE "
                             "would use this machine's real interfaces, so nothing is measured. Run it in the "
                             "namespace scripts/test makes.\n", program);
        state.SkipWithError("skipped outside the test network namespace");
        return false;
    }
    lc::resetCaptureSettings();
    lc::GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
    lc::GstPeerConnectionFactory::initializeEngine();
    return true;
}

bool measureAfterFirstPicture(const std::function<bool()>& decodedAny, const std::function<void(bool)>& setMeasuring)
{
    if (!lc::test::waitUntil(decodedAny, kFirstPictureTimeoutMs))
        return false;
    lc::test::pump(kSettleMs);
    setMeasuring(true);
    lc::test::pump(kMeasureMs);
    setMeasuring(false);
    return true;
}

int PlainH264Receiver::start()
{
    pipeline_ = gst_parse_launch(
        "udpsrc name=in address=127.0.0.1 port=0 caps=\"application/x-rtp,media=video,encoding-name=H264,"
        "clock-rate=90000,payload=96\" ! rtph264depay ! avdec_h264 ! appsink name=sink sync=false max-buffers=4 "
        "caps=video/x-raw,format=I420",
        nullptr);
    if (!pipeline_ || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return 0;
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline_), "in");
    int port = 0;
    g_object_get(in, "port", &port, nullptr);
    gst_object_unref(in);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &onDecoded;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &onPicture_, nullptr);
    gst_object_unref(sink);
    return port;
}

void PlainH264Receiver::stop()
{
    endPipeline(pipeline_);
}

void endPipeline(GstElement*& pipeline)
{
    if (!pipeline)
        return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    pipeline = nullptr;
}

} // namespace lc::bench
