// Added latency through the virtual loopback: a tone burst played into "Lumacaster 2 Speakers" and
// its onset found again in what "Lumacaster 2 Microphone" gives, next to the same measurement through
// a pw-loopback sink/source pair, at the same forced graph quantum, in one private PipeWire.
//
// One in-process probe plays bursts and records the other end; both of its streams run in the same
// graph, so an onset's position in graph time on each side gives the latency to the frame (0 when the
// path hands the audio on within the cycle it came in). The same probe running for a few seconds gives
// the CPU each loopback process spends, ours and pw-loopback's alternated over nine rounds.
// Run: build/benchmarks/bench_LoopbackLatency

#include "support/Rounds.h"
#include "support/BenchTable.h"
#include "support/ProcessCpu.h"
#include "support/ChildProcess.h"
#include "support/PrivatePipeWire.h"

#include <benchmark/benchmark.h>

#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <thread>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kBurstEveryFrames = kRate / 4;
constexpr uint32_t kBurstFrames = kRate / 50;
constexpr int kOnsets = 12; // each round
constexpr float kOnsetThreshold = 0.05f;
constexpr auto kMeasureLimit = std::chrono::seconds(30);
constexpr double kCpuRatioGoal = 1.5;
// A round's CPU spreads by half either way with what else the machine does in its window: more rounds
// than the latency rows keep the medians steady.
constexpr int kCpuRounds = 9;

// The private PipeWire, the audio host and the pw-loopback reference, made once for the program.
struct Environment {
    lc::test::PrivatePipeWire pipewire;
    lc::test::ChildProcess host;
    lc::test::ChildProcess reference;
    std::string error;

    Environment()
    {
        pw_init(nullptr, nullptr);
        if (!(error = lc::test::PrivatePipeWire::missingPrograms()).empty() || !pipewire.start(&error))
            return;
        pipewire.applyToThisProcess();
        if (!host.start({LC_AUDIO_HOST}, pipewire.childEnvironment())
            || !host.waitForLine("node lumacaster2_microphone ready")) {
            error = "the audio host did not start: " + host.output();
            return;
        }
        if (!reference.start({"pw-loopback", "-n", "bench-reference",
                              "--capture-props=media.class=Audio/Sink node.name=bench_reference_sink",
                              "--playback-props=media.class=Audio/Source node.name=bench_reference_source"},
                             pipewire.childEnvironment()))
            error = "pw-loopback did not start";
    }
    ~Environment()
    {
        reference.stop(SIGTERM);
        host.stop(SIGTERM);
        pipewire.stop();
    }
};

Environment& environment()
{
    static Environment env;
    return env;
}

// The graph runs at this quantum from now on (0: as it chooses).
void forceQuantum(Environment& env, uint32_t quantum)
{
    env.pipewire.run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string(quantum)});
}

// The environment with the graph forced to the benchmark's quantum (its argument), or nothing when it
// could not be made (the benchmark is then skipped).
Environment* environmentAtQuantum(benchmark::State& state)
{
    Environment& env = environment();
    if (!env.error.empty()) {
        state.SkipWithError(env.error.c_str());
        return nullptr;
    }
    forceQuantum(env, uint32_t(state.range(0)));
    return &env;
}

// Plays a cosine burst every quarter second into `sinkName` and finds the onsets in `sourceName`.
class OnsetProbe {
public:
    OnsetProbe(const std::string& sinkName, const std::string& sourceName, uint32_t quantum)
        : quantum_(quantum)
    {
        loop_ = pw_thread_loop_new("bench-probe", nullptr);
        pw_thread_loop_lock(loop_);
        pw_thread_loop_start(loop_);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        core_ = context_ ? pw_context_connect(context_, nullptr, 0) : nullptr;
        if (core_) {
            waitForNodes({sinkName, sourceName});
            player_ = makeStream("bench-player", sinkName, PW_DIRECTION_OUTPUT);
            recorder_ = makeStream("bench-recorder", sourceName, PW_DIRECTION_INPUT);
        }
        pw_thread_loop_unlock(loop_);
    }

    ~OnsetProbe()
    {
        pw_thread_loop_lock(loop_);
        for (pw_stream* s : {player_, recorder_})
            if (s)
                pw_stream_destroy(s);
        if (registry_)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        if (core_)
            pw_core_disconnect(core_);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        if (context_)
            pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }

    bool ok() const { return player_ && recorder_; }

    // Latencies in frames of the onsets recorded until `count` were matched.
    std::vector<int64_t> measure(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kMeasureLimit, [&] { return matchedLocked().size() >= size_t(count); });
        return matchedLocked();
    }
    uint32_t quantumSeen() const { return quantumSeen_.load(); }

private:
    struct Side {
        OnsetProbe* probe;
        bool player;
        pw_stream* stream = nullptr;
        spa_hook listener{};
        std::atomic<spa_io_position*> position{nullptr};
    };

    void waitForNodes(const std::vector<std::string>& names)
    {
        // The targets must exist before the streams link, or the session manager links them elsewhere.
        static const pw_registry_events events = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                auto* self = static_cast<OnsetProbe*>(data);
                const char* name = props ? spa_dict_lookup(props, PW_KEY_NODE_NAME) : nullptr;
                if (name && std::string(type) == PW_TYPE_INTERFACE_Node)
                    self->nodesSeen_.push_back(name);
                pw_thread_loop_signal(self->loop_, false);
            };
            return e;
        }();
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry_, &registryListener_, &events, this);
        const auto deadline = std::chrono::steady_clock::now() + kMeasureLimit;
        auto allSeen = [&] {
            for (const std::string& n : names)
                if (std::find(nodesSeen_.begin(), nodesSeen_.end(), n) == nodesSeen_.end())
                    return false;
            return true;
        };
        while (!allSeen() && std::chrono::steady_clock::now() < deadline)
            pw_thread_loop_timed_wait(loop_, 1);
    }

    pw_stream* makeStream(const char* name, const std::string& target, pw_direction direction)
    {
        const std::string latency = std::to_string(quantum_) + "/" + std::to_string(kRate);
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                                 direction == PW_DIRECTION_OUTPUT ? "Playback" : "Capture",
                                                 PW_KEY_TARGET_OBJECT, target.c_str(), PW_KEY_NODE_LATENCY,
                                                 latency.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        pw_stream* stream = pw_stream_new(core_, name, props);
        auto side = std::make_unique<Side>();
        side->probe = this;
        side->player = direction == PW_DIRECTION_OUTPUT;
        side->stream = stream;
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = [](void* data) {
                auto* s = static_cast<Side*>(data);
                s->probe->process(*s);
            };
            e.io_changed = [](void* data, uint32_t id, void* area, uint32_t size) {
                if (id == SPA_IO_Position)
                    static_cast<Side*>(data)->position = size >= sizeof(spa_io_position)
                        ? static_cast<spa_io_position*>(area) : nullptr;
            };
            return e;
        }();
        pw_stream_add_listener(stream, &side->listener, &events, side.get());
        sides_.push_back(std::move(side));
        uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = kRate;
        info.channels = kChannels;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(stream, direction, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS
                                                       | PW_STREAM_FLAG_RT_PROCESS),
                          params, 1);
        return stream;
    }

    void process(Side& side)
    {
        pw_stream* stream = side.stream;
        const bool player = side.player;
        pw_buffer* b = pw_stream_dequeue_buffer(stream);
        if (!b)
            return;
        // The cycle's position in graph time: the same for every node of the cycle.
        const spa_io_position* position = side.position.load();
        if (!position) {
            pw_stream_queue_buffer(stream, b);
            return;
        }
        const int64_t cycleStart = int64_t(position->clock.position);
        spa_data& d = b->buffer->datas[0];
        const uint32_t stride = sizeof(float) * kChannels;
        auto* samples = static_cast<float*>(d.data);
        if (player && samples) {
            uint32_t frames = d.maxsize / stride;
            if (b->requested)
                frames = std::min<uint32_t>(frames, uint32_t(b->requested));
            quantumSeen_ = frames;
            for (uint32_t i = 0; i < frames; ++i, ++played_) {
                const uint64_t phase = played_ % kBurstEveryFrames;
                const float v = phase < kBurstFrames ? 0.5f * std::cos(2 * M_PI * 1000.0 * phase / kRate) : 0.0f;
                samples[i * 2] = samples[i * 2 + 1] = v;
                if (phase == 0 && played_ > 0)
                    note(playedOnsets_, cycleStart + i);
            }
            d.chunk->offset = 0;
            d.chunk->stride = int32_t(stride);
            d.chunk->size = frames * stride;
        } else if (samples) {
            const uint32_t frames = std::min(d.chunk->size, d.maxsize) / stride;
            for (uint32_t i = 0; i < frames; ++i) {
                if (std::fabs(samples[i * 2]) > kOnsetThreshold) {
                    if (quietFrames_ >= kBurstEveryFrames / 2)
                        note(recordedOnsets_, cycleStart + i);
                    quietFrames_ = 0;
                } else {
                    ++quietFrames_;
                }
            }
        }
        pw_stream_queue_buffer(stream, b);
    }

    void note(std::vector<int64_t>& onsets, int64_t at)
    {
        {
            std::lock_guard lock(mutex_);
            onsets.push_back(at);
        }
        changed_.notify_all();
    }

    // Each recorded onset against the latest onset played before it.
    std::vector<int64_t> matchedLocked() const
    {
        std::vector<int64_t> latencies;
        for (int64_t recorded : recordedOnsets_) {
            int64_t best = -1;
            for (int64_t played : playedOnsets_)
                if (played <= recorded && recorded - played < kBurstEveryFrames)
                    best = recorded - played;
            if (best >= 0)
                latencies.push_back(best);
        }
        return latencies;
    }

    uint32_t quantum_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    std::vector<std::string> nodesSeen_;
    pw_stream* player_ = nullptr;
    pw_stream* recorder_ = nullptr;
    std::vector<std::unique_ptr<Side>> sides_;
    uint64_t played_ = 0;
    uint64_t quietFrames_ = 0;
    std::atomic<uint32_t> quantumSeen_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int64_t> playedOnsets_;
    std::vector<int64_t> recordedOnsets_;
};

double medianMs(std::vector<int64_t> frames)
{
    if (frames.empty())
        return -1;
    std::sort(frames.begin(), frames.end());
    return double(frames[frames.size() / 2]) * 1000.0 / kRate;
}

void BM_LoopbackOnsetLatency(benchmark::State& state)
{
    Environment* ready = environmentAtQuantum(state);
    if (!ready)
        return;
    Environment& env = *ready;
    const auto quantum = uint32_t(state.range(0));
    uint32_t quantumSeen = 0;
    auto onsetMs = [&](const char* sink, const char* source, bool ours) {
        OnsetProbe probe(sink, source, quantum);
        if (!probe.ok())
            return -1.0;
        const double ms = medianMs(probe.measure(kOnsets));
        if (ours)
            quantumSeen = probe.quantumSeen();
        return ms;
    };
    std::optional<lc::bench::Alternated> medians;
    for (auto _ : state)
        medians = lc::bench::alternate(
            "loopback onset latency, quantum " + std::to_string(quantum) + ", ms",
            [&] { return onsetMs("lumacaster2_speakers", "lumacaster2_microphone", true); },
            [&] { return onsetMs("bench_reference_sink", "bench_reference_source", false); });
    forceQuantum(env, 0);
    if (!medians || quantumSeen == 0) {
        state.SkipWithError("no tone onset came through");
        return;
    }
    const double loopbackMs = medians->ours;
    const double referenceMs = medians->reference;
    const double cycleMs = quantumSeen * 1000.0 / kRate;
    state.counters["quantumFrames"] = quantumSeen;
    state.counters["loopbackMs"] = loopbackMs;
    state.counters["pwLoopbackMs"] = referenceMs;
    state.counters["loopbackCycles"] = loopbackMs / cycleMs;
    state.counters["pwLoopbackCycles"] = referenceMs / cycleMs;
    // pw-loopback can pass audio on within the cycle it came in (ratio infinite then).
    const double ratio = referenceMs > 0 ? loopbackMs / referenceMs : INFINITY;
    state.counters["ratio"] = ratio;
    std::printf("quantum %u frames: Lumacaster 2 loopback %.2f ms (%.2f cycles), pw-loopback %.2f ms (%.2f cycles), "
                "ratio %.2f\n",
                quantumSeen, loopbackMs, loopbackMs / cycleMs, referenceMs, referenceMs / cycleMs, ratio);
    // No cycle added to what pw-loopback takes: within half a cycle of it.
    lc::bench::reportRow("audioLoopbackOnsetMsQuantum" + std::to_string(quantumSeen), *medians,
                         "pw-loopback", lc::bench::Goal::oursAtMost(referenceMs + cycleMs / 2));
}

// The share of one core `pid` spends while the probe plays into `sinkName` and records `sourceName` for
// a few seconds; below 0 when nothing came through. A loopback spends a few dozen milliseconds of CPU a
// second, so the window is long and starts once the probe's links have settled: the work of linking (once
// per stream, not per cycle) would otherwise weigh as much as the cycles themselves.
double loopbackCpuPercent(pid_t pid, const std::string& sinkName, const std::string& sourceName, uint32_t quantum)
{
    constexpr auto kSettle = std::chrono::seconds(1);
    constexpr auto kRun = std::chrono::seconds(8);
    // A probe that found no tone (its streams linked late on a busy machine) is tried once more.
    std::unique_ptr<OnsetProbe> probe;
    for (int attempt = 0; attempt < 2 && !probe; ++attempt) {
        probe = std::make_unique<OnsetProbe>(sinkName, sourceName, quantum);
        if (!probe->ok() || probe->measure(1).empty())
            probe.reset();
    }
    if (!probe)
        return -1;
    std::this_thread::sleep_for(kSettle);
    const double before = lc::bench::processCpuMs(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kRun);
    const double cpu = lc::bench::processCpuMs(pid) - before;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return before < 0 ? -1 : 100.0 * cpu / wall;
}

void BM_LoopbackCpu(benchmark::State& state)
{
    Environment* ready = environmentAtQuantum(state);
    if (!ready)
        return;
    Environment& env = *ready;
    const auto quantum = uint32_t(state.range(0));
    std::optional<lc::bench::Alternated> medians;
    for (auto _ : state)
        medians = lc::bench::alternate(
            "loopback CPU, 48 kHz stereo, quantum " + std::to_string(quantum) + ", % of a core",
            [&] { return loopbackCpuPercent(env.host.pid(), "lumacaster2_speakers", "lumacaster2_microphone", quantum); },
            [&] { return loopbackCpuPercent(env.reference.pid(), "bench_reference_sink", "bench_reference_source", quantum); },
            kCpuRounds);
    forceQuantum(env, 0);
    if (!medians) {
        state.SkipWithError("no tone came through");
        return;
    }
    state.counters["loopbackCpuPercent"] = medians->ours;
    state.counters["pwLoopbackCpuPercent"] = medians->reference;
    lc::bench::reportRow("audioLoopbackCpuPercentQuantum" + std::to_string(quantum), *medians,
                         "pw-loopback", lc::bench::Goal::ratioAtMost(kCpuRatioGoal));
}

BENCHMARK(BM_LoopbackCpu)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LoopbackOnsetLatency)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
