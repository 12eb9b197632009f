// IO on the manual clock: StartIO/StopIO counts, zero time stamps one period at a time, what is
// written at sample time T reads back at T, silence where nothing was written, and the injection.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace lc::test {
namespace {

constexpr uint32_t kChannels = 2;
constexpr double kTicksPerFrame = 1e9 / 48000; // the manual clock counts nanoseconds

std::vector<float> rampAt(int64_t start, uint32_t frames)
{
    std::vector<float> samples;
    for (uint32_t i = 0; i < frames; ++i) {
        samples.push_back(float(start + i + 1));
        samples.push_back(-float(start + i + 1));
    }
    return samples;
}

class LoopbackIO : public testing::TestWithParam<LoopbackBuild> {
protected:
    LCHalStatus io(uint32_t operation, LCHalObjectID stream, std::vector<float>& buffer, uint32_t frames,
                   int64_t time)
    {
        LCHalIOCycleInfo cycle{};
        cycle.nominalFrameCount = frames;
        cycle.inputTime.sampleTime = double(time);
        cycle.outputTime.sampleTime = double(time);
        buffer.resize(size_t(frames) * kChannels);
        return host.calls().DoIOOperation(host.driver, kDevice, stream, 0, operation, frames, &cycle,
                                          buffer.data(), nullptr);
    }
    LCHalStatus write(int64_t time, uint32_t frames)
    {
        auto samples = rampAt(time, frames);
        return io(kLCHalIOOperationWriteMix, kOutput, samples, frames, time);
    }
    std::pair<LCHalStatus, std::vector<float>> read(int64_t time, uint32_t frames)
    {
        std::vector<float> samples(size_t(frames) * kChannels, 99.0f);
        const LCHalStatus status = io(kLCHalIOOperationReadInput, kInput, samples, frames, time);
        return {status, samples};
    }
    struct Stamp {
        LCHalStatus status;
        double sample;
        uint64_t hostTime;
        uint64_t seed;
    };
    Stamp zeroTimeStamp()
    {
        Stamp s{};
        s.status = host.calls().GetZeroTimeStamp(host.driver, kDevice, 0, &s.sample, &s.hostTime, &s.seed);
        return s;
    }
    LCHalStatus start() { return host.calls().StartIO(host.driver, kDevice, 0); }
    LCHalStatus stop() { return host.calls().StopIO(host.driver, kDevice, 0); }
    uint32_t running() { return host.value<uint32_t>(kDevice, kLCHalPropertyDeviceIsRunning); }

    const uint32_t period = GetParam().period;
    TestHost host{GetParam()};
};

TEST_P(LoopbackIO, StartAndStopAreCounted)
{
    struct Step {
        const char* label;
        bool isStart;
        LCHalStatus status;
        uint32_t runningAfter;
        bool ringHolds; // what was written after the first start still reads back
    };
    const std::vector<Step> steps = {
        {"stop with nothing started", false, kLCHalIllegalOperationError, 0, false},
        {"first start", true, kLCHalNoError, 1, true},
        {"second start", true, kLCHalNoError, 1, true},
        {"first stop", false, kLCHalNoError, 1, true},
        {"last stop", false, kLCHalNoError, 0, false},
        {"one stop too many", false, kLCHalIllegalOperationError, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(step.isStart ? start() : stop(), step.status);
        EXPECT_EQ(running(), step.runningAfter);
        if (step.label == std::string("first start")) {
            ASSERT_EQ(write(1000, 64), kLCHalNoError);
        }
        const auto [status, samples] = read(1000, 64);
        if (step.ringHolds) {
            EXPECT_EQ(status, kLCHalNoError);
            EXPECT_EQ(samples, rampAt(1000, 64));
        } else {
            EXPECT_EQ(samples, std::vector<float>(64 * kChannels, 0.0f));
        }
    }
    auto* wrong = reinterpret_cast<LCHalDriverRef>(&host);
    EXPECT_EQ(host.calls().StartIO(wrong, kDevice, 0), kLCHalBadObjectError);
    EXPECT_EQ(host.calls().StartIO(host.driver, 3, 0), kLCHalBadObjectError);
    EXPECT_EQ(host.calls().StopIO(host.driver, 5, 0), kLCHalBadObjectError);
}

TEST_P(LoopbackIO, ZeroTimeStampsAdvanceOnePeriodACall)
{
    const uint64_t anchor = host.clock.load();
    ASSERT_EQ(start(), kLCHalNoError);
    const double ticksPerPeriod = kTicksPerFrame * period;
    Stamp s = zeroTimeStamp();
    ASSERT_EQ(s.status, kLCHalNoError);
    EXPECT_EQ(s.sample, 0.0);
    EXPECT_EQ(s.hostTime, anchor);
    EXPECT_EQ(s.seed, 1u);

    // Just short of one period: still the anchor.
    host.advance(uint64_t(ticksPerPeriod) - 1);
    EXPECT_EQ(zeroTimeStamp().sample, 0.0);
    // Three periods have passed: each call adds one.
    host.advance(uint64_t(2 * ticksPerPeriod) + 2);
    for (uint32_t expected : {1u, 2u, 3u, 3u}) {
        s = zeroTimeStamp();
        EXPECT_EQ(s.sample, double(expected * period));
        EXPECT_EQ(s.hostTime, uint64_t(double(anchor) + expected * ticksPerPeriod));
        EXPECT_EQ(s.seed, 1u);
    }
    // A new first start anchors anew.
    ASSERT_EQ(stop(), kLCHalNoError);
    host.advance(12345);
    const uint64_t secondAnchor = host.clock.load();
    ASSERT_EQ(start(), kLCHalNoError);
    s = zeroTimeStamp();
    EXPECT_EQ(s.sample, 0.0);
    EXPECT_EQ(s.hostTime, secondAnchor);
    ASSERT_EQ(stop(), kLCHalNoError);

    double sample = 0;
    uint64_t hostTime = 0;
    EXPECT_EQ(host.calls().GetZeroTimeStamp(host.driver, kDevice, 0, &sample, &hostTime, nullptr),
              kLCHalIllegalOperationError);
    EXPECT_EQ(host.calls().GetZeroTimeStamp(host.driver, 4, 0, &sample, &hostTime, &hostTime), kLCHalBadObjectError);
}

TEST_P(LoopbackIO, TheClockFollowsTheHostTimebase)
{
    // A clock of 41.666... ns ticks (numerator 125, denominator 3): 500 ticks a frame at 48 kHz.
    TestHost slow(GetParam(), false);
    slow.timebaseNumerator = 125;
    slow.timebaseDenominator = 3;
    ASSERT_EQ(slow.calls().Initialize(slow.driver, &slow.host), kLCHalNoError);
    ASSERT_EQ(slow.calls().StartIO(slow.driver, kDevice, 0), kLCHalNoError);
    slow.advance(uint64_t(500) * period);
    double sample = 0;
    uint64_t hostTime = 0;
    uint64_t seed = 0;
    ASSERT_EQ(slow.calls().GetZeroTimeStamp(slow.driver, kDevice, 0, &sample, &hostTime, &seed), kLCHalNoError);
    EXPECT_EQ(sample, double(period));
    EXPECT_EQ(hostTime, slow.clock.load());
    slow.calls().StopIO(slow.driver, kDevice, 0);
}

TEST_P(LoopbackIO, WrittenAtTReadsBackAtT)
{
    ASSERT_EQ(start(), kLCHalNoError);
    struct Case {
        const char* label;
        int64_t writeAt;
        uint32_t writeFrames;
        int64_t readAt;
        uint32_t readFrames;
        int64_t heldFrom;
        int64_t heldTo;
    };
    const int64_t t = 480000;
    const std::vector<Case> cases = {
        {"the same range", t, 512, t, 512, t, t + 512},
        {"a part of it", t + 512, 512, t + 600, 128, t + 512, t + 1024},
        {"a range never written", t + 1024, 256, t + 5000, 256, 0, 0},
        {"across the start of what was written after a gap", t + 3000, 256, t + 2900, 256, t + 3000, t + 3256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(write(c.writeAt, c.writeFrames), kLCHalNoError);
        const auto [status, samples] = read(c.readAt, c.readFrames);
        EXPECT_EQ(status, kLCHalNoError);
        std::vector<float> expected;
        for (uint32_t i = 0; i < c.readFrames; ++i) {
            const int64_t at = c.readAt + i;
            const bool held = at >= c.heldFrom && at < c.heldTo;
            expected.push_back(held ? float(at + 1) : 0.0f);
            expected.push_back(held ? -float(at + 1) : 0.0f);
        }
        EXPECT_EQ(samples, expected);
    }
    ASSERT_EQ(stop(), kLCHalNoError);
}

TEST_P(LoopbackIO, MoreThanAPeriod)
{
    ASSERT_EQ(start(), kLCHalNoError);
    EXPECT_EQ(write(0, period + 1), kLCHalUnspecifiedError);
    const auto [status, samples] = read(0, period + 1);
    // The speakers build answers an error, the microphone build success; both give silence.
    EXPECT_EQ(status, GetParam().isMicrophone ? kLCHalNoError : kLCHalUnspecifiedError);
    EXPECT_EQ(samples, std::vector<float>(size_t(period + 1) * kChannels, 0.0f));
    ASSERT_EQ(stop(), kLCHalNoError);
}

TEST_P(LoopbackIO, OperationsTheDriverDoes)
{
    const LCHalDriverInterface& d = host.calls();
    struct Case {
        uint32_t operation;
        bool willDo;
    };
    for (const Case& c : std::vector<Case>{{kLCHalIOOperationReadInput, true},
                                           {kLCHalIOOperationWriteMix, true},
                                           {kLCHalIOOperationCycle, false},
                                           {kLCHalIOOperationThread, false},
                                           {kLCHalIOOperationProcessOutput, false}}) {
        bool willDo = !c.willDo;
        bool inPlace = false;
        EXPECT_EQ(d.WillDoIOOperation(host.driver, kDevice, 0, c.operation, &willDo, &inPlace), kLCHalNoError);
        EXPECT_EQ(willDo, c.willDo);
        EXPECT_TRUE(inPlace);
        EXPECT_EQ(d.WillDoIOOperation(host.driver, kDevice, 0, c.operation, nullptr, nullptr), kLCHalNoError);
        EXPECT_EQ(d.BeginIOOperation(host.driver, kDevice, 0, c.operation, 64, nullptr), kLCHalNoError);
        EXPECT_EQ(d.EndIOOperation(host.driver, kDevice, 0, c.operation, 64, nullptr), kLCHalNoError);
        EXPECT_EQ(d.BeginIOOperation(host.driver, 3, 0, c.operation, 64, nullptr), kLCHalBadObjectError);
        EXPECT_EQ(d.EndIOOperation(host.driver, 1, 0, c.operation, 64, nullptr), kLCHalBadObjectError);
    }
    bool willDo = false;
    EXPECT_EQ(d.WillDoIOOperation(host.driver, 4, 0, kLCHalIOOperationReadInput, &willDo, nullptr),
              kLCHalBadObjectError);

    ASSERT_EQ(start(), kLCHalNoError);
    std::vector<float> buffer;
    EXPECT_EQ(io(kLCHalIOOperationCycle, kInput, buffer, 16, 0), kLCHalNoError);
    EXPECT_EQ(io(kLCHalIOOperationWriteMix, 5, buffer, 16, 0), kLCHalBadObjectError);
    EXPECT_EQ(io(kLCHalIOOperationReadInput, 2, buffer, 16, 0), kLCHalBadObjectError);
    // Either operation on either stream.
    auto samples = rampAt(64, 16);
    EXPECT_EQ(io(kLCHalIOOperationWriteMix, kInput, samples, 16, 64), kLCHalNoError);
    std::vector<float> back(32, 5.0f);
    EXPECT_EQ(io(kLCHalIOOperationReadInput, kOutput, back, 16, 64), kLCHalNoError);
    EXPECT_EQ(back, rampAt(64, 16));
    ASSERT_EQ(stop(), kLCHalNoError);
}

TEST_P(LoopbackIO, InjectedSamplesFollowTheirOwnTime)
{
    auto inject = reinterpret_cast<LCHalInjectFunction>(host.symbol("InjectAudioSamples"));
    ASSERT_NE(inject, nullptr);
    const auto early = rampAt(0, 100);
    inject(early.data(), 100); // IO stopped: dropped
    ASSERT_EQ(start(), kLCHalNoError);
    // The first start reset the injection time to 0.
    const auto first = rampAt(0, 128);
    const auto second = rampAt(128, 128);
    inject(first.data(), 128);
    inject(second.data(), 128);
    inject(nullptr, 64);
    const auto [status, samples] = read(0, 256);
    EXPECT_EQ(status, kLCHalNoError);
    EXPECT_EQ(samples, rampAt(0, 256));
    ASSERT_EQ(stop(), kLCHalNoError);
}

// The injection and the IO thread's mix store into one ring from two threads; both hold the IO lock,
// so neither corrupts the other (run under ThreadSanitizer to see the synchronisation).
TEST_P(LoopbackIO, InjectionIsNotASecondUnsynchronisedWriter)
{
    auto inject = reinterpret_cast<LCHalInjectFunction>(host.symbol("InjectAudioSamples"));
    ASSERT_NE(inject, nullptr);
    ASSERT_EQ(start(), kLCHalNoError);
    constexpr int kCycles = 2000;
    constexpr uint32_t kFrames = 128;
    std::atomic<bool> mixing{true};
    // Injected frames carry a mark of their own: their time line may run into the mix's times.
    constexpr float kInjected = -0.5f;
    std::thread injector([&] {
        const std::vector<float> samples(size_t(kFrames) * kChannels, kInjected);
        while (mixing.load())
            inject(samples.data(), kFrames);
    });
    int failures = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const int64_t t = 1'000'000 + int64_t(cycle) * kFrames;
        if (write(t, kFrames) != kLCHalNoError)
            ++failures;
        const auto [status, samples] = read(t, kFrames);
        if (status != kLCHalNoError)
            ++failures;
        // Whatever the reader gets is a whole frame written for that time, an injected one, or silence.
        for (uint32_t i = 0; i < kFrames; ++i) {
            const float left = samples[i * kChannels];
            const float right = samples[i * kChannels + 1];
            const bool mixed = left == float(t + i + 1) && right == -left;
            const bool injected = left == kInjected && right == kInjected;
            if (!mixed && !injected && (left != 0.0f || right != 0.0f))
                ++failures;
        }
    }
    mixing = false;
    injector.join();
    EXPECT_EQ(failures, 0);
    // The IO path still works once the injector is gone.
    ASSERT_EQ(write(5'000'000, 64), kLCHalNoError);
    EXPECT_EQ(read(5'000'000, 64).second, rampAt(5'000'000, 64));
    ASSERT_EQ(stop(), kLCHalNoError);
}

INSTANTIATE_TEST_SUITE_P(Loopback, LoopbackIO, testing::ValuesIn(bothBuilds()),
                         [](const testing::TestParamInfo<LoopbackBuild>& info) { return info.param.name; });

} // namespace
} // namespace lc::test
