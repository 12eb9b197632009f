#include "audio-driver/host/LoopbackEngine.h"

#include "audio-driver/host/HostLog.h"

#include "platform/hal/HalHostClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lc::audiohost {

namespace {

constexpr LCHalObjectID kDevice = 2;
constexpr LCHalObjectID kInputStream = 3;
constexpr LCHalObjectID kOutputStream = 4;
// The speakers driver's ring holds one period (2048 frames): store and read back in pieces that fit.
constexpr uint32_t kSpeakersChunk = 1024;
constexpr float kSoundThreshold = 1e-4f; // -80 dBFS
constexpr double kQuietSeconds = 0.5;
// How far a node's own count of frames may move from the graph's position while the graph's cycles
// follow each other: resampling holds a node back or ahead by its filter's delay, a few dozen frames.
constexpr int64_t kDriftFrames = 128;
// What the microphone reads lags this behind what the speakers store in the same cycle when the graph is
// resampled: the two nodes' resamplers may hold them apart by up to twice the drift.
constexpr int64_t kResampleSlackFrames = 2 * kDriftFrames + 16;

} // namespace

LoopbackEngine::LoopbackEngine(DriverModule& speakers, DriverModule& microphone)
{
    speakers_.driver = &speakers;
    microphone_.driver = &microphone;
}

LoopbackEngine::~LoopbackEngine()
{
    stop();
}

bool LoopbackEngine::start()
{
    if (running_)
        return true;
    LCHalStreamFormat format{};
    if (!speakers_.driver->streamFormat(kOutputStream, format) || format.channelsPerFrame == 0) {
        LC_HOST_ERROR("[AudioHost] {}: no stream format", speakers_.driver->name());
        return false;
    }
    channels_ = format.channelsPerFrame;
    sampleRate_ = format.sampleRate;
    scratch_.assign(size_t(kMaxFrames) * channels_, 0.0f);
    speakersCursor_ = {};
    microphoneCursor_ = {};
    for (Timeline* t : {&speakers_, &microphone_}) {
        t->anchored = false;
        t->cycles = 0;
        if (const LCHalStatus status = t->driver->calls().StartIO(t->driver->driver(), kDevice, 0)) {
            LC_HOST_ERROR("[AudioHost] {}: StartIO answered {}", t->driver->name(), status);
            if (t == &microphone_)
                speakers_.driver->calls().StopIO(speakers_.driver->driver(), kDevice, 0);
            return false;
        }
    }
    hasSound_ = false;
    quietFrames_ = 0;
    running_ = true;
    return true;
}

void LoopbackEngine::stop()
{
    if (!running_)
        return;
    for (Timeline* t : {&speakers_, &microphone_})
        t->driver->calls().StopIO(t->driver->driver(), kDevice, 0);
    running_ = false;
}

int64_t LoopbackEngine::driverFrames(uint64_t frames, uint32_t rate) const
{
    const auto driverRate = uint64_t(std::llround(sampleRate_));
    if (rate == 0 || rate == driverRate)
        return int64_t(frames);
    // In whole seconds first, so that a graph running for weeks loses nothing to rounding.
    return int64_t((frames / rate) * driverRate + ((frames % rate) * driverRate + rate / 2) / rate);
}

int64_t LoopbackEngine::advance(Cursor& cursor, const GraphCycle& cycle, uint32_t frames)
{
    const int64_t graph = driverFrames(cycle.position, cycle.rate);
    // A node that missed cycles (it was paused, the graph lost one) starts again where the graph is; one
    // that ran the cycle before goes on where it ended, however its resampler split the frames.
    const bool following = cursor.placed && cycle.position == cursor.nextPosition;
    if (!following || std::llabs(cursor.next - graph) > kDriftFrames)
        cursor.next = graph;
    cursor.placed = true;
    cursor.nextPosition = cycle.position + (cycle.quantum ? cycle.quantum : frames);
    const int64_t start = cursor.next;
    cursor.next += frames;
    return start;
}

void LoopbackEngine::anchor(Timeline& timeline, int64_t graphTime)
{
    // The device clock moves on with the host clock; asking for it every cycle keeps it current, as
    // any audio host does.
    double zeroSample = 0;
    uint64_t zeroHost = 0;
    uint64_t seed = 0;
    const LCHalDriverInterface& calls = timeline.driver->calls();
    if (calls.GetZeroTimeStamp(timeline.driver->driver(), kDevice, 0, &zeroSample, &zeroHost, &seed) != kLCHalNoError)
        return;
    // Fixed once for each start of IO: moving it later (to follow a graph clock that drifts from the
    // host clock) would cost a cycle of audio, and both nodes share the graph's clock anyway.
    if (timeline.anchored)
        return;
    const uint64_t now = LCHalHostClockNow(); // nanoseconds
    const double deviceNow = zeroSample + (double(int64_t(now - zeroHost)) * sampleRate_ / 1e9);
    timeline.offset = std::llround(deviceNow) - graphTime;
    timeline.anchored = true;
}

LCHalStatus LoopbackEngine::io(Timeline& timeline, uint32_t operation, LCHalObjectID stream, float* buffer,
                               uint32_t frames, int64_t sampleTime)
{
    const LCHalDriverInterface& calls = timeline.driver->calls();
    LCHalDriverRef driver = timeline.driver->driver();
    LCHalIOCycleInfo cycle{};
    cycle.cycleCounter = timeline.cycles++;
    cycle.nominalFrameCount = frames;
    cycle.inputTime.sampleTime = double(sampleTime);
    cycle.outputTime.sampleTime = double(sampleTime);
    cycle.inputTime.rateScalar = cycle.outputTime.rateScalar = 1.0;
    calls.BeginIOOperation(driver, kDevice, 0, operation, frames, &cycle);
    const LCHalStatus status = calls.DoIOOperation(driver, kDevice, stream, 0, operation, frames, &cycle, buffer,
                                                   nullptr);
    calls.EndIOOperation(driver, kDevice, 0, operation, frames, &cycle);
    return status;
}

void LoopbackEngine::played(const float* samples, uint32_t frames, const GraphCycle& cycle)
{
    if (!running_ || !samples)
        return;
    const int64_t graphTime = advance(speakersCursor_, cycle, frames);
    anchor(speakers_, graphTime);
    anchor(microphone_, graphTime);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t chunk = std::min(kSpeakersChunk, frames - done);
        const int64_t graph = graphTime + done;
        float* buffer = scratch_.data();
        std::memcpy(buffer, samples + size_t(done) * channels_, size_t(chunk) * channels_ * sizeof(float));
        // The speakers device's own loopback: mixed at output time T, read back at input time T.
        const int64_t speakersTime = graph + speakers_.offset;
        io(speakers_, kLCHalIOOperationWriteMix, kOutputStream, buffer, chunk, speakersTime);
        io(speakers_, kLCHalIOOperationReadInput, kInputStream, buffer, chunk, speakersTime);
        io(microphone_, kLCHalIOOperationWriteMix, kOutputStream, buffer, chunk, graph + microphone_.offset);
        done += chunk;
    }
}

void LoopbackEngine::record(float* samples, uint32_t frames, const GraphCycle& cycle)
{
    if (!samples)
        return;
    if (!running_ || frames > kMaxFrames) {
        std::memset(samples, 0, size_t(frames) * channels_ * sizeof(float));
        return;
    }
    const int64_t graphTime = advance(microphoneCursor_, cycle, frames);
    anchor(microphone_, graphTime);
    // The speakers node ran first in this cycle and stored its frames at the same times: read them back
    // at once. Behind a resampler each node's frames may lie a little ahead of the other's.
    const bool resampled = cycle.rate != 0 && cycle.rate != uint32_t(std::llround(sampleRate_));
    const int64_t lag = resampled ? kResampleSlackFrames : 0;
    const int64_t inputTime = graphTime + microphone_.offset - lag;
    io(microphone_, kLCHalIOOperationReadInput, kInputStream, samples, frames, inputTime);
    trackLevel(samples, frames);
}

void LoopbackEngine::trackLevel(const float* samples, uint32_t frames)
{
    float peak = 0;
    for (size_t i = 0; i < size_t(frames) * channels_; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    const bool before = hasSound_.load(std::memory_order_relaxed);
    bool now = before;
    if (peak > kSoundThreshold) {
        quietFrames_ = 0;
        now = true;
    } else {
        quietFrames_ += frames;
        if (quietFrames_ >= uint64_t(kQuietSeconds * sampleRate_))
            now = false;
    }
    if (now != before) {
        hasSound_.store(now);
        if (soundChanged_)
            soundChanged_();
    }
}

} // namespace lc::audiohost
