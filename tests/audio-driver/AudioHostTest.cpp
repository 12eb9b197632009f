// lumacaster2-audio-host under a private PipeWire: both devices are listed by pactl with their names,
// a tone played into the speakers with paplay is recorded from the microphone with parecord and
// measured with sox, the host survives PipeWire restarting, and it ends cleanly on SIGTERM.

#include "ChildProcess.h"
#include "PrivatePipeWire.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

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

// A value from sox's stat report, such as "Rough   frequency".
double statValue(const std::string& report, const std::string& name)
{
    std::smatch match;
    if (!std::regex_search(report, match, std::regex(name + R"(:\s+(-?[0-9.]+))")))
        return -1;
    return std::stod(match[1]);
}

class AudioHost : public testing::Test {
protected:
    void SetUp() override
    {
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

    // Plays a 1 kHz tone into the speakers while recording the microphone; returns sox's report on
    // the part of the recording that is not silence.
    std::string loopTone(int round)
    {
        for (const char* program : {"sox", "paplay", "parecord"}) {
            if (!installed(program))
                return std::string("missing ") + program;
        }
        const std::string tone = folder + "/tone.wav";
        const std::string recording = folder + "/recording-" + std::to_string(round) + ".wav";
        // Half of full scale, two seconds, with silence around it.
        run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth", "2", "sine", "1000", "vol", "0.5",
             "pad", "0.2", "0.5"});
        ChildProcess recorder;
        const size_t streaming = host.count("Lumacaster 2 Microphone: streaming");
        EXPECT_TRUE(recorder.start({"parecord", "-d", "lumacaster2_microphone", "--rate=48000", "--channels=2",
                                    "--latency-msec=50", recording},
                                   pipewire.childEnvironment()));
        EXPECT_TRUE(host.waitForLine("Lumacaster 2 Microphone: streaming", streaming + 1)) << host.output();
        const size_t sound = host.count("Lumacaster 2 Microphone: sound");
        const size_t silence = host.count("Lumacaster 2 Microphone: silence");
        run({"paplay", "-d", "lumacaster2_speakers", tone});
        // The host reports the tone going through the microphone and the silence after it.
        EXPECT_TRUE(host.waitForLine("Lumacaster 2 Microphone: sound", sound + 1)) << host.output();
        EXPECT_TRUE(host.waitForLine("Lumacaster 2 Microphone: silence", silence + 1)) << host.output();
        // parecord keeps what it recorded only when interrupted.
        EXPECT_EQ(recorder.stop(SIGINT), 0) << recorder.output();
        // Only the sound: a busy machine may starve a player for a moment, which is no fault of the loop.
        return run({"sox", recording, "-n", "remix", "1", "silence", "1", "0.01", "1%", "-1", "0.01", "1%", "stat"});
    }

    void expectTone(const std::string& report)
    {
        ASSERT_EQ(report.rfind("missing ", 0), std::string::npos) << report;
        EXPECT_NEAR(statValue(report, "Rough\\s+frequency"), 1000, 10) << report;
        EXPECT_NEAR(statValue(report, "Maximum\\s+amplitude"), 0.5, 0.02) << report;
        // A sine of amplitude 0.5 has an RMS of 0.354.
        EXPECT_NEAR(statValue(report, "RMS\\s+amplitude"), 0.354, 0.02) << report;
        // Most of the two seconds came through (all of it on a machine that is not starved).
        const double seconds = statValue(report, "Length \\(seconds\\)");
        EXPECT_GE(seconds, 1.5) << report;
        EXPECT_LE(seconds, 2.05) << report;
    }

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
    expectTone(loopTone(1));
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
    expectTone(loopTone(2));
}

TEST_F(AudioHost, EndsCleanlyOnSigterm)
{
    EXPECT_EQ(host.stop(SIGTERM), 0) << host.output();
    EXPECT_EQ(host.count("[AudioHost] stopped"), 1u) << host.output();
    const std::string sinks = run({"pactl", "list", "short", "sinks"});
    EXPECT_EQ(sinks.find("lumacaster2_speakers"), std::string::npos) << sinks;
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
