// Capture-to-decoded latency of a synthetic 1280x720 30 fps stream through two RTCClients on
// loopback (the GStreamer engine, H.264). Each frame carries its number in 16 black or white blocks;
// the receiving renderer reads it back and the time since the frame was pushed is recorded.
// Run it inside a private network namespace with lo up (like scripts/test does for the tests).

#include "app/core/CaptureSettings.h"
#include "platform/foundation/Log.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "support/TestUtil.h"
#include "support/WebRTCTestPeers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr int kBits = 16;
constexpr int kBlock = 32;

using Clock = std::chrono::steady_clock;

void paintIndex(lc::PixelBuffer& frame, qint64 index)
{
    uint8_t* luma = frame.mutablePlane(0);
    for (int bit = 0; bit < kBits; ++bit) {
        const uint8_t value = (index >> bit) & 1 ? 235 : 16;
        for (int row = 0; row < kBlock; ++row)
            std::fill_n(luma + static_cast<size_t>(row) * frame.stride(0) + bit * kBlock, kBlock, value);
    }
    // Some moving detail below the blocks, so that the encoder has real work.
    const int column = static_cast<int>(index * 8 % kWidth);
    for (int row = kBlock * 2; row < kHeight; ++row)
        std::fill_n(luma + static_cast<size_t>(row) * frame.stride(0) + column, std::min(64, kWidth - column), 200);
}

qint64 readIndex(const lc::PixelBuffer& frame)
{
    const uint8_t* luma = frame.plane(0);
    qint64 index = 0;
    for (int bit = 0; bit < kBits; ++bit)
        if (luma[static_cast<size_t>(kBlock / 2) * frame.stride(0) + bit * kBlock + kBlock / 2] > 128)
            index |= qint64(1) << bit;
    return index;
}

void BM_CaptureToDecodedLatency(benchmark::State& state)
{
    lc::resetCaptureSettings();
    lc::GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
    std::vector<double> latenciesMs;
    for (auto _ : state) {
        std::mutex mutex;
        std::map<qint64, Clock::time_point> pushed;
        std::vector<double> samples;
        lc::test::LoopbackCall call(kWidth, kHeight, kFps);
        call.painter = [&](lc::PixelBuffer& frame, qint64 index) {
            paintIndex(frame, index % (1 << kBits));
            std::lock_guard lock(mutex);
            pushed[index % (1 << kBits)] = Clock::now();
        };
        call.onFrame = [&](const lc::PixelBuffer& frame, lc::MediaTime) {
            const auto now = Clock::now();
            std::lock_guard lock(mutex);
            auto it = pushed.find(readIndex(frame));
            if (it != pushed.end())
                samples.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
        };
        if (!call.start()) {
            state.SkipWithError("no peer connection");
            return;
        }
        // Two seconds to settle (ICE, DTLS, first key frame), then ten seconds measured.
        call.waitForFrames(1, 20000);
        lc::test::pump(2000);
        {
            std::lock_guard lock(mutex);
            samples.clear();
        }
        lc::test::pump(10000);
        call.stop();
        std::lock_guard lock(mutex);
        latenciesMs.insert(latenciesMs.end(), samples.begin(), samples.end());
    }
    if (latenciesMs.empty()) {
        state.SkipWithError("no frames decoded");
        return;
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto percentile = [&](double p) { return latenciesMs[static_cast<size_t>(p * (latenciesMs.size() - 1))]; };
    state.counters["captureToDecodedMsMedian"] = percentile(0.5);
    state.counters["captureToDecodedMsP95"] = percentile(0.95);
    state.counters["captureToDecodedMsMax"] = latenciesMs.back();
    state.counters["framesDecoded"] = static_cast<double>(latenciesMs.size());
}
BENCHMARK(BM_CaptureToDecodedLatency)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
