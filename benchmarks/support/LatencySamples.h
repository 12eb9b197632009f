#pragma once

// What the latency benchmarks share: the median and 95th percentile of a set of samples, the check that
// the program runs inside the test network namespace (ICE must not use this machine's real interfaces),
// and the far end of their plain GStreamer references.

#include "support/Rounds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct _GstElement GstElement;

namespace benchmark {
class State;
}

namespace lc::bench {

struct LatencyFigures {
    double medianMs = 0;
    double p95Ms = 0;
    size_t frames = 0;
};

LatencyFigures latencyFigures(std::vector<double> samplesMs);

// One round of a latency comparison as alternateFigures takes it ("median ms", "p95 ms", "frames"), none
// when the round measured no frame; and back from the medians of such rounds.
Figures latencyRound(const LatencyFigures& figures);
LatencyFigures latencyOfRounds(const Figures& medians);

// Both sets of figures and their ratios (ours / plain) as the benchmark's counters.
void setLatencyCounters(benchmark::State& state, const LatencyFigures& plain, const LatencyFigures& ours);

// Inside the namespace scripts/test and scripts/bench make (veth lc-test0, LC_TEST_SANDBOX=1): starts the
// WebRTC engine with the start-up capture settings and silence for audio, and is true. Elsewhere says on
// stderr why `program` measures nothing, marks `state` skipped and is false.
bool prepareLoopbackCall(benchmark::State& state, const char* program);

// Waits (pumping the main queue) for the first decoded picture, lets the stream settle for two seconds,
// then keeps `setMeasuring(true)` for four (one round of several); false when no picture came within
// twenty seconds.
bool measureAfterFirstPicture(const std::function<bool()>& decodedAny, const std::function<void(bool)>& setMeasuring);

// udpsrc on a free loopback port ! rtph264depay ! avdec_h264 ! appsink: hands the luma plane of every
// decoded picture to `onPicture`, on a GStreamer thread.
class PlainH264Receiver {
public:
    using Picture = std::function<void(const uint8_t* luma, int stride, int width)>;
    explicit PlainH264Receiver(Picture onPicture) : onPicture_(std::move(onPicture)) {}
    ~PlainH264Receiver() { stop(); }
    PlainH264Receiver(const PlainH264Receiver&) = delete;
    PlainH264Receiver& operator=(const PlainH264Receiver&) = delete;

    // The port it listens on; 0 when it could not start.
    int start();
    void stop();

private:
    Picture onPicture_;
    GstElement* pipeline_ = nullptr;
};

// Ends and releases a pipeline made with gst_parse_launch, if any.
void endPipeline(GstElement*& pipeline);

} // namespace lc::bench
