// lumacaster2-audio-host under a private PipeWire: both devices are listed by pactl with their names,
// a tone played into the speakers with paplay is recorded from the microphone with parecord and
// checked 50 ms at a time against a fitted sine, at the graph rates desktops run at, a node the graph
// leaves paused while the other streams starts again, the host survives PipeWire restarting, and it
// ends cleanly on SIGTERM.

#include "ChildProcess.h"
#include "PrivatePipeWire.h"
#include "SineFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace lc::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = LC_AUDIO_HOST;
constexpr const char* kSpeakersReady = "Lumacaster 2 Speakers: node lumacaster2_speakers ready";
constexpr const char* kMicrophoneReady = "Lumacaster 2 Microphone: node lumacaster2_microphone ready";

bool installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;
constexpr int kRecordingRate = 48000;

class AudioHost : public testing::Test {
protected:
    void SetUp() override
    {
        pipewire.setGraphRate(graphRate);
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        folder = pipewire.runtimeDir() + "/audio-host-test";
        fs::create_directories(folder);
        ASSERT_TRUE(host.start({kHost}, pipewire.childEnvironment()));
        ASSERT_TRUE(host.waitForLine(kSpeakersReady)) << host.output();
        ASSERT_TRUE(host.waitForLine(kMicrophoneReady)) << host.output();
    }

    std::string run(const std::vector<std::string>& argv)
    {
        std::string output;
        EXPECT_EQ(pipewire.run(argv, &output), 0) << output;
        return output;
    }

    // Plays a 1 kHz tone into the speakers while recording the microphone; returns the recording, one
    // channel as floats at 48 kHz, or nothing when a tool is missing.
    std::vector<float> loopTone(int round)
    {
        for (const char* program : {"sox", "paplay", "parecord"}) {
            if (!installed(program)) {
                ADD_FAILURE() << "missing " << program;
                return {};
            }
        }
        const std::string tone = folder + "/tone.wav";
        const std::string recording = folder + "/recording-" + std::to_string(round) + ".wav";
        const std::string samples = folder + "/recording-" + std::to_string(round) + ".f32";
        // Half of full scale, two seconds, with silence around it.
        run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth", "2", "sine", "1000", "vol", "0.5",
             "pad", "0.2", "0.5"});
        ChildProcess recorder;
        const size_t streaming = host.count("Lumacaster 2 Microphone: streaming");
        EXPECT_TRUE(recorder.start({"parecord", "-d", "lumacaster2_microphone", "--rate=48000", "--channels=2",
                                    "--format=float32le", "--latency-msec=50", recording},
                                   pipewire.childEnvironment()));
        EXPECT_TRUE(host.waitForLine("Lumacaster 2 Microphone: streaming", streaming + 1)) << host.output();
        const size_t sound = host.count("Lumacaster 2 Microphone: sound");
        const size_t silence = host.count("Lumacaster 2 Microphone: silence");
        // A deep buffer, so that a busy machine cannot starve the player and cut a hole in the tone.
        run({"paplay", "-d", "lumacaster2_speakers", "--latency-msec=500", tone});
        // The host reports the tone going through the microphone and the silence after it.
        EXPECT_TRUE(host.waitForLine("Lumacaster 2 Microphone: sound", sound + 1)) << host.output();
        EXPECT_TRUE(host.waitForLine("Lumacaster 2 Microphone: silence", silence + 1)) << host.output();
        // parecord keeps what it recorded only when interrupted.
        EXPECT_EQ(recorder.stop(SIGINT), 0) << recorder.output();
        run({"sox", recording, "-t", "raw", "-e", "floating-point", "-b", "32", "-r", "48000", samples, "remix", "1"});
        std::ifstream in(samples, std::ios::binary);
        std::vector<float> values;
        float value = 0;
        while (in.read(reinterpret_cast<char*>(&value), sizeof value))
            values.push_back(value);
        return values;
    }

    // Why the recording is not the tone that was played, 50 ms at a time; empty when it is.
    static std::string toneFault(const std::vector<float>& recording)
    {
        if (recording.empty())
            return "nothing was recorded\n";
        const std::vector<SineFit> fits = fitSineSegments(recording, kRecordingRate, kToneHz);
        // The segments where the tone sounds, less the two where it starts and ends.
        const auto sounds = [](const SineFit& fit) { return fit.amplitude > kToneAmplitude / 4; };
        const auto first = std::find_if(fits.begin(), fits.end(), sounds);
        const auto last = std::find_if(fits.rbegin(), fits.rend(), sounds).base();
        if (last - first <= 2)
            return "no tone\n" + describe(fits);
        const std::vector<SineFit> tone(first + 1, last - 1);
        // A clean loop leaves little but the resamplers' noise; a lost or repeated frame leaves -30 dB.
        const auto faulty = std::count_if(tone.begin(), tone.end(), [](const SineFit& fit) {
            return std::fabs(fit.amplitude - kToneAmplitude) > 0.02 || fit.residualDb > -50;
        });
        // Two seconds are 40 segments: 38 lie wholly inside the tone.
        if (faulty > 0 || tone.size() < 37 || tone.size() > 39)
            return std::to_string(faulty) + " faulty of " + std::to_string(tone.size()) + " segments\n" + describe(fits);
        return {};
    }

    // Every 50 ms of the tone is the sine that was played, and the whole of it came through. A loop
    // that loses or repeats frames does so at every try; a player or recorder starved for a moment by
    // a busy machine leaves a hole now and then, so a clean recording in three tries is enough.
    void expectTone(int round)
    {
        std::string faults;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const std::string fault = toneFault(loopTone(round * 10 + attempt));
            if (fault.empty())
                return;
            faults += "try " + std::to_string(attempt) + ": " + fault;
        }
        ADD_FAILURE() << faults;
    }

    unsigned graphRate = 0;
    PrivatePipeWire pipewire;
    ChildProcess host;
    std::string folder;
};

TEST_F(AudioHost, DevicesAreListedByPactl)
{
    struct Case {
        const char* list;
        const char* name;
        const char* description;
    };
    for (const Case& c : std::vector<Case>{{"sinks", "lumacaster2_speakers", "Lumacaster 2 Speakers"},
                                           {"sources", "lumacaster2_microphone", "Lumacaster 2 Microphone"}}) {
        const std::string listing = run({"pactl", "list", c.list});
        EXPECT_NE(listing.find(std::string("Name: ") + c.name + "\n"), std::string::npos) << listing;
        EXPECT_NE(listing.find(std::string("Description: ") + c.description + "\n"), std::string::npos) << listing;
    }
}

TEST_F(AudioHost, ToneFromTheSpeakersComesBackFromTheMicrophone)
{
    expectTone(1);
}

// The graph runs at the rate a desktop chose; the devices always work in 48 kHz frames.
class AudioHostAtGraphRate : public AudioHost, public testing::WithParamInterface<unsigned> {
protected:
    AudioHostAtGraphRate() { graphRate = GetParam(); }
};

TEST_P(AudioHostAtGraphRate, EveryPartOfAToneComesBackClean)
{
    // The graph really runs at that rate.
    std::string settings;
    ASSERT_EQ(pipewire.run({"pw-metadata", "-n", "settings", "0", "clock.rate"}, &settings), 0) << settings;
    EXPECT_NE(settings.find("value:'" + std::to_string(GetParam()) + "'"), std::string::npos) << settings;
    expectTone(1);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioHostAtGraphRate, testing::Values(44100u, 48000u, 96000u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "Hz";
                         });

// The graph starts and pauses both nodes together; when it leaves one paused while the other streams (a
// pause crossing a start, seen while links were being made), a reader of the microphone would get nothing
// at all. The same state made on purpose: a pause sent to one node alone. The host starts that node again
// and the recording goes on.
TEST_F(AudioHost, ANodeLeftPausedWhileTheOtherStreamsStartsAgain)
{
    struct Case {
        const char* node;
        const char* description;
    };
    for (const Case& c : std::vector<Case>{{"lumacaster2_speakers", "Lumacaster 2 Speakers"},
                                           {"lumacaster2_microphone", "Lumacaster 2 Microphone"}}) {
        SCOPED_TRACE(c.node);
        const std::string recording = folder + "/paused-" + c.node + ".raw";
        const auto recorded = [&] {
            std::error_code error;
            const auto size = fs::file_size(recording, error);
            return error ? std::uintmax_t(0) : size;
        };
        // Whether the recording grows by a second of sound (16-bit mono at 48 kHz) within 20 s.
        const auto grows = [&] {
            const std::uintmax_t before = recorded();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (recorded() < before + 96000 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return recorded() >= before + 96000;
        };
        const size_t streaming = host.count("Lumacaster 2 Microphone: streaming");
        ChildProcess recorder;
        ASSERT_TRUE(recorder.start({"parecord", "-d", "lumacaster2_microphone", "--raw", "--rate=48000", "--channels=1",
                                    "--format=s16le", "--latency-msec=50", recording},
                                   pipewire.childEnvironment()));
        ASSERT_TRUE(host.waitForLine("Lumacaster 2 Microphone: streaming", streaming + 1)) << host.output();
        ASSERT_TRUE(grows()) << host.output();

        const std::string ready = std::string("node ") + c.node + " ready (id ";
        const std::string output = host.output();
        const size_t at = output.find(ready);
        ASSERT_NE(at, std::string::npos) << output;
        const std::string id = std::to_string(std::stoul(output.substr(at + ready.size())));
        const std::string restarted = std::string(c.description) + ": paused while";
        const size_t restarts = host.count(restarted);
        run({"pw-cli", "send-command", id, "Pause", "{}"});
        EXPECT_TRUE(host.waitForLine(restarted, restarts + 1)) << host.output();
        EXPECT_TRUE(grows()) << host.output();
        EXPECT_EQ(recorder.stop(SIGINT), 0) << recorder.output();
    }
}

TEST_F(AudioHost, SurvivesPipeWireRestarting)
{
    std::string error;
    ASSERT_TRUE(pipewire.restart(&error)) << error;
    EXPECT_TRUE(host.waitForLine("lost the connection to PipeWire")) << host.output();
    ASSERT_TRUE(host.waitForLine(kSpeakersReady, 2)) << host.output();
    ASSERT_TRUE(host.waitForLine(kMicrophoneReady, 2)) << host.output();
    EXPECT_TRUE(host.running());
    const std::string sinks = run({"pactl", "list", "short", "sinks"});
    EXPECT_NE(sinks.find("lumacaster2_speakers"), std::string::npos) << sinks;
    expectTone(2);
}

TEST_F(AudioHost, EndsCleanlyOnSigterm)
{
    EXPECT_EQ(host.stop(SIGTERM), 0) << host.output();
    EXPECT_EQ(host.count("[AudioHost] stopped"), 1u) << host.output();
    const std::string sinks = run({"pactl", "list", "short", "sinks"});
    EXPECT_EQ(sinks.find("lumacaster2_speakers"), std::string::npos) << sinks;
}

// The host ends on SIGTERM in whatever state PipeWire left it: gone for good while the host tries to
// connect again, at once after the loss and while the attempts go on. SIGKILL is never needed: the
// status is the host's own.
TEST_F(AudioHost, EndsOnSigtermAfterPipeWireWentAway)
{
    pipewire.stopAudioServer();
    ASSERT_TRUE(host.waitForLine("lost the connection to PipeWire")) << host.output();
    EXPECT_EQ(host.stop(SIGTERM), 0) << host.output();
    EXPECT_EQ(host.count("[AudioHost] stopped"), 1u) << host.output();
    EXPECT_EQ(host.count("ending at once"), 0u) << host.output();
}

// Whoever starts the host may leave SIGTERM and SIGINT ignored (a shell's trap, a supervisor's own
// setting), which a program inherits; the host takes them all the same.
TEST(AudioHostStart, EndsOnSignalsItsStarterIgnored)
{
    PrivatePipeWire pipewire;
    LC_START_PRIVATE_PIPEWIRE(pipewire);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ChildProcess host;
        ASSERT_TRUE(host.start({"/bin/sh", "-c", "trap '' TERM INT; exec \"$0\"", kHost}, pipewire.childEnvironment()));
        ASSERT_TRUE(host.waitForLine(kMicrophoneReady)) << host.output();
        EXPECT_EQ(host.stop(signal), 0) << host.output();
        EXPECT_EQ(host.count("[AudioHost] stopped"), 1u) << host.output();
    }
}

TEST(AudioHostStart, RefusesADriverItCannotLoad)
{
    ChildProcess host;
    ASSERT_TRUE(host.start({kHost, "--speakers", "/nonexistent/Lumacaster2Speakers.so"}, {}));
    EXPECT_EQ(host.wait(), 1);
    EXPECT_TRUE(host.waitForLine("cannot load the speakers driver")) << host.output();
}

TEST(PrivatePipeWireHarness, StartsRestartsAndCleansUp)
{
    PrivatePipeWire pipewire;
    LC_START_PRIVATE_PIPEWIRE(pipewire);
    const std::string dir = pipewire.runtimeDir();
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* socket : {"/pipewire-0", "/pulse/native", "/bus"})
        EXPECT_TRUE(fs::is_socket(dir + socket)) << socket;
    std::string info;
    ASSERT_EQ(pipewire.run({"pactl", "info"}, &info), 0) << info;
    EXPECT_NE(info.find("Server String: " + pipewire.pulseServer() + "\n"), std::string::npos) << info;
    std::string error;
    ASSERT_TRUE(pipewire.restart(&error)) << error;
    EXPECT_EQ(pipewire.run({"pactl", "info"}, &info), 0) << info;
    pipewire.stop();
    EXPECT_FALSE(fs::exists(dir));
}

} // namespace
} // namespace lc::test
