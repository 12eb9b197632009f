#pragma once

// The shipped executable against the fake board, a private PipeWire (with WirePlumber and pipewire-pulse),
// the audio host the program installs and the camera extension it starts itself: what the BYOM tests share.

#include "FakeBoard.h"
#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "PairedApplication.h"
#include "PrivatePipeWire.h"
#include "SineFit.h"
#include "SpawnedProgram.h"
#include "TestUtil.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QtEndian>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace lc::byom_e2e {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

// The BYOM item, first on the home page's toolbar; the back item takes its place in the BYOM window.
inline const QPoint kToolbarFirstItem{25, 38};
inline const QColor kBoardColour(0x20, 0xc0, 0x40);
constexpr int kTolerance = 40;
constexpr int kToneHz = 1000;
// The camera's pictures are 1920x1080; its reader keeps each scaled down to a tenth (nearest neighbour, so
// the centre keeps its colour), which spares the disk and the test's memory gigabytes per reading.
constexpr int kReadWidth = 192;
constexpr int kReadHeight = 108;
constexpr int kFrameBytes = kReadWidth * kReadHeight * 4;

inline bool near(const uchar* bgrx, const QColor& colour)
{
    return std::abs(bgrx[2] - colour.red()) <= kTolerance && std::abs(bgrx[1] - colour.green()) <= kTolerance
           && std::abs(bgrx[0] - colour.blue()) <= kTolerance;
}

class BYOMEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        for (const char* tool : {"ffmpeg", "parecord", "gst-launch-1.0"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        // The program reaches this sound server and graph; its runtime folder stays the profile's own.
        for (const auto& [variable, value] : pipewire.clientEnvironment()) {
            if (variable == "XDG_RUNTIME_DIR")
                continue;
            saved_.emplace_back(variable, qgetenv(variable.c_str()));
            qputenv(variable.c_str(), QByteArray::fromStdString(value));
        }
        ASSERT_TRUE(desktop.start()) << "needs Xvfb and openbox";
        board.script().hostInfoExtras = {{"isSupportByom", true}};
        ASSERT_TRUE(board.listen());
        ASSERT_TRUE(camera.listen());
        ASSERT_TRUE(microphone.listen());

        const QString tone = dir.filePath("tone.aac");
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=8").arg(kToneHz),
                                  "-ac", "2", "-c:a", "aac", "-b:a", "128k", "-f", "adts", tone}));
        aacFrames = test::splitAdtsFrames(test::readFile(tone));
        ASSERT_GT(aacFrames.size(), 300u);
        const QString video = dir.filePath("board.h264");
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:s=640x360:r=30").arg(kBoardColour.name().mid(1)),
                                  "-frames:v", "30", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0",
                                  "-g", "30", "-f", "h264", video}));
        accessUnits = test::splitAccessUnits(test::readFile(video));
        ASSERT_EQ(accessUnits.size(), 30u);
    }

    void TearDown() override
    {
        endAudioHost();
        for (const auto& [variable, value] : saved_)
            value.isNull() ? qunsetenv(variable.c_str()) : qputenv(variable.c_str(), value);
    }

    QByteArray settings() const
    {
        return PairedApplication::settings(board, {{"boardCameraPort", camera.port()}, {"boardMicrophonePort", microphone.port()}});
    }

    int count(const char* type, const char* action) const
    {
        int n = 0;
        for (const QJsonObject& message : board.messages(QString::fromLatin1(type)))
            n += message.value("action").toString() == QLatin1String(action);
        return n;
    }
    QJsonObject lastByom() const { return board.messages("byom").empty() ? QJsonObject() : board.messages("byom").back(); }

    bool devicesExist() const { return pipewire.hasDevices("lumacaster2_speakers", "lumacaster2_microphone"); }
    void endAudioHost()
    {
        QFile file(home.filePath("runtime/Lumacaster2/audio-host.pid"));
        const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        if (pid <= 0 || !QFile::exists(QStringLiteral("/proc/%1/exe").arg(pid)))
            return;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        test::waitUntil([pid] { return !QFile::exists(QStringLiteral("/proc/%1/exe").arg(pid)); }, 20000);
    }

    // The board's microphone, in real time: one ADTS frame every 1024/48000 s.
    void sendTone(int frames, int first = 0)
    {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < frames; ++i) {
            microphone.sendBinary(aacFrames[static_cast<size_t>(first + i) % aacFrames.size()]);
            const qint64 due = (static_cast<qint64>(i) + 1) * 1024 * 1000 / 48000;
            while (clock.elapsed() < due)
                test::pump(2);
        }
    }
    // The board's camera at 30 pictures a second, starting at a sequence parameter set.
    void sendPictures(int pictures)
    {
        for (int i = 0; i < pictures; ++i) {
            camera.sendBinary(accessUnits[static_cast<size_t>(i) % accessUnits.size()]);
            test::pump(33);
        }
    }

    // The board answers a "refresh" for `media`: available, then ready.
    void answerRefresh(const char* media)
    {
        board.sendJson({{"type", "byom"}, {"action", "refresh"}, {"mediaType", media}, {"isAvailable", true}});
    }

    // Why a recording of the board's tone (16-bit mono 48 kHz PCM) is not what the program promises, 50 ms
    // at a time; empty when it is. From the moment the tone comes through, the segments that hold it whole
    // are a sine of the tone's frequency at one level. The program drops a 21.3-ms block whenever its
    // backlog passes its target, to keep the delay low, and each drop spoils the segment it falls in: on a
    // machine with one busy loop per core, where the board's blocks also come in bursts, a third of the
    // segments were seen spoiled. A wrong rate or channel count leaves no segment that holds the tone.
    static std::string toneFault(const QString& raw)
    {
        const QByteArray pcm = test::readFile(raw);
        std::vector<float> samples(static_cast<std::size_t>(pcm.size() / 2));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(qFromLittleEndian<qint16>(pcm.constData() + 2 * i)) / 32768.0f;
        const std::vector<test::SineFit> fits = test::fitSineSegments(samples, 48000, kToneHz);
        const auto sounds = [](const test::SineFit& fit) { return fit.amplitude > 0.02; };
        const auto first = std::find_if(fits.begin(), fits.end(), sounds);
        // Four seconds of tone at least, less the segments where it starts and where the recording stops.
        if (fits.end() - first < 82)
            return "less than four seconds of tone\n" + test::describe(fits);
        const std::vector<test::SineFit> tone(first + 1, fits.end() - 1);
        std::vector<double> whole;
        for (const test::SineFit& fit : tone)
            if (fit.residualDb < -30)
                whole.push_back(fit.amplitude);
        // One second of it in all, and a quarter of the segments at least.
        if (whole.size() < 20 || whole.size() * 4 < tone.size())
            return std::to_string(whole.size()) + " of " + std::to_string(tone.size()) + " segments hold the tone\n"
                   + test::describe(fits);
        std::nth_element(whole.begin(), whole.begin() + whole.size() / 2, whole.end());
        const double level = whole[whole.size() / 2];
        // ffmpeg's sine is at an eighth of full scale; the way to the microphone may change it somewhat,
        // but the same for every segment.
        const auto atLevel = std::count_if(whole.begin(), whole.end(), [level](double amplitude) { return std::abs(amplitude - level) < level / 10; });
        if (level < 0.04 || level > 0.4 || atLevel * 10 < static_cast<qsizetype>(whole.size()) * 9)
            return "the tone's level is " + std::to_string(level) + "\n" + test::describe(fits);
        return {};
    }

    // Waits for a tool's end while this thread's peers go on answering: the fake board among them, whose
    // heartbeat the program loses when a tool is slow to end and nothing answers meanwhile.
    static bool waitForEnd(test::SpawnedProgram& tool, int limitMs)
    {
        return test::waitUntil(
            [&] {
                tool.output(); // drained, so that a tool that writes much is not stopped by a full pipe
                return tool.hasEnded();
            },
            limitMs);
    }

    // Opens the BYOM window from the home page's toolbar: "byom" "start", the board approves.
    void openWindow(RealApplication& app, const QString& window, int round)
    {
        // The item shows once the home page knows the board; a click before lands on what lies there then.
        ASSERT_TRUE(app.waitForOutput("[HomeViewController] the BYOM item is enabled")) << app.output().toStdString();
        ASSERT_TRUE(app.click(window, kToolbarFirstItem));
        ASSERT_TRUE(test::waitUntil([&] { return count("byom", "start") >= round; }, 10000)) << app.output().toStdString();
        board.sendJson({{"type", "byom"}, {"action", "approve"}});
        ASSERT_TRUE(test::waitUntil(
            [&] { return app.output().contains("the board's camera and microphone window is shown"); }, 10000))
            << app.output().toStdString();
    }

    // Connects the program to the board by its pair code, once it has installed the virtual devices, and
    // waits for the home page.
    void pair(PairedApplication& app, QString& window)
    {
        window = app.mainWindowInCorner();
        ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return devicesExist(); }, 30000)) << app.output().toStdString();
        ASSERT_TRUE(app.pair(window)) << app.output().toStdString();
    }

    // Records "Lumacaster 2 Microphone" while the board speaks for 6 s: the recording holds the tone.
    // A recorder or a board starved for a moment by a busy machine leaves a hole now and then, which says
    // nothing of the microphone: a faithful recording in three tries is enough, and each try's fault is
    // kept for the failure's message.
    void expectToneRecorded(const QString& name, const std::string& context)
    {
        std::string faults;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const std::string fault = recordedToneFault(QStringLiteral("%1-%2").arg(name).arg(attempt));
            if (HasFatalFailure() || fault.empty())
                return;
            faults += "try " + std::to_string(attempt) + ": " + fault;
        }
        ADD_FAILURE() << faults << context;
    }

    // One recording of the board's tone, and what is wrong with it.
    std::string recordedToneFault(const QString& name)
    {
        const QString raw = dir.filePath(name + QStringLiteral(".raw"));
        // Fragments with room to spare: a recorder asking for 20 ms ones loses whole stretches of what it
        // records when the machine is loaded, which says nothing of the microphone.
        test::SpawnedProgram recorder({"parecord", "--raw", "--latency-msec=200", "--format=s16le", "--rate=48000", "--channels=1",
                                       "--device=lumacaster2_microphone", raw.toStdString()},
                                      pipewire.childEnvironment());
        if (!recorder.isStarted())
            return "parecord did not start\n";
        // The recording runs before the board speaks.
        if (!test::waitUntil([&] { return QFile(raw).size() > 0; }, 10000))
            return "parecord records nothing: " + recorder.output() + "\n" + soundState();
        // The board speaks for 6 s, and on while fewer than 6 s are recorded (at most 20 s in all): a loaded
        // machine can starve the recorder, while a microphone that stops still ends with too short a
        // recording.
        const qint64 before = QFile(raw).size();
        QElapsedTimer speaking;
        speaking.start();
        for (int sent = 0; sent < 282 || (QFile(raw).size() - before < 6 * 48000 * 2 && speaking.elapsed() < 20000); sent += 47)
            sendTone(47, sent);
        recorder.signal(SIGINT);
        if (!waitForEnd(recorder, 10000))
            return "parecord did not end\n";
        return toneFault(raw);
    }

    // The audio host's log and the sound server's nodes and links, for a failure message.
    std::string soundState() const
    {
        std::string text;
        QDirIterator logs(home.path(), {QStringLiteral("audio-host.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext())
            text += "audio host:\n" + test::readFile(logs.next()).right(4000).toStdString() + "\n";
        for (const char* kind : {"Node", "Link"}) {
            std::string listing;
            pipewire.run({"pw-cli", "ls", kind}, &listing);
            text += listing;
        }
        return text;
    }

    // What a meeting program reading "Lumacaster 2 Camera" gets: how many frames, and how many of them show
    // the board's colour at their centre.
    struct CameraReading {
        int frames = 0;
        int boardFrames = 0;
    };
    // Reads the camera: once it gives pictures, and once `app` (when given) says it streams to a reader,
    // `feed` runs; the reading goes on until `enough` holds, at most 20 s.
    CameraReading readCamera(const QString& name, RealApplication* app, const std::function<void()>& feed,
                             const std::function<bool(const CameraReading&)>& enough)
    {
        const QString file = dir.filePath(name + QStringLiteral(".bgrx"));
        QFile::remove(file);
        test::SpawnedProgram consumer({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=lumacaster2_camera", "!",
                                       "video/x-raw,width=1920,height=1080", "!", "videoscale", "method=nearest-neighbour", "!",
                                       QStringLiteral("video/x-raw,width=%1,height=%2").arg(kReadWidth).arg(kReadHeight).toStdString(),
                                       "!", "videoconvert", "!", "video/x-raw,format=BGRx", "!", "filesink",
                                       "location=" + file.toStdString()},
                                      pipewire.childEnvironment());
        if (!consumer.isStarted())
            return {};
        const auto read = [&] {
            CameraReading reading;
            const QByteArray frames = test::readFile(file);
            for (qsizetype at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
                const auto* centre =
                    reinterpret_cast<const uchar*>(frames.constData() + at + (kReadHeight / 2 * kReadWidth + kReadWidth / 2) * 4);
                ++reading.frames;
                reading.boardFrames += near(centre, kBoardColour);
            }
            return reading;
        };
        test::waitUntil([&] { return QFile(file).size() >= kFrameBytes; }, 20000);
        // The program asks every 2 s whether exactly one program reads the camera, and logs when the
        // answer changes; it feeds the camera while it is yes.
        if (app)
            test::waitUntil([&] {
                const QByteArray output = app->output();
                return output.lastIndexOf("[BYOM] streaming") > output.lastIndexOf("[BYOM] not streaming");
            }, 20000);
        feed();
        test::waitUntil([&] { return enough(read()); }, 20000);
        consumer.signal(SIGINT);
        waitForEnd(consumer, 10000);
        return read();
    }
    static bool tenBoardFrames(const CameraReading& reading) { return reading.boardFrames >= 10; }
    static bool tenFrames(const CameraReading& reading) { return reading.frames >= 10; }

    // Switches the microphone, then the camera, on from the keyboard (the microphone toggle has it) and
    // approves both; `refreshes` is how many refreshes the board had before.
    void switchBothOn(RealApplication& app, const QString& window, int refreshes)
    {
        ASSERT_TRUE(app.key(window, QStringLiteral("space")));
        ASSERT_TRUE(test::waitUntil([&] { return count("byom", "refresh") >= refreshes + 1; }, 10000)) << app.output().toStdString();
        answerRefresh("audio");
        ASSERT_TRUE(app.key(window, QStringLiteral("Tab")));
        ASSERT_TRUE(app.key(window, QStringLiteral("space")));
        ASSERT_TRUE(test::waitUntil([&] { return count("byom", "refresh") >= refreshes + 2; }, 10000)) << app.output().toStdString();
        answerRefresh("camera");
    }

    void runMicrophone(RealApplication& app, const QString& window, int round)
    {
        // The microphone toggle has the keyboard when the window opens.
        ASSERT_TRUE(app.key(window, QStringLiteral("space")));
        ASSERT_TRUE(test::waitUntil([&] { return count("byom", "refresh") >= 2 * round - 1; }, 10000)) << app.output().toStdString();
        EXPECT_EQ(lastByom(), (QJsonObject{{"type", "byom"}, {"action", "refresh"}, {"mediaType", "audio"}}));
        answerRefresh("audio");
        ASSERT_TRUE(test::waitUntil([&] { return microphone.connections() >= round && microphone.hasClient(); }, 10000))
            << app.output().toStdString();
        board.sendJson({{"type", "byom"}, {"action", "ready"}, {"mediaType", "audio"}});
        expectToneRecorded(QStringLiteral("microphone-%1").arg(round), app.output().toStdString());
    }

    void runCamera(RealApplication& app, const QString& window, int round)
    {
        ASSERT_TRUE(app.key(window, QStringLiteral("Tab")));
        ASSERT_TRUE(app.key(window, QStringLiteral("space")));
        ASSERT_TRUE(test::waitUntil([&] { return count("byom", "refresh") >= 2 * round; }, 10000)) << app.output().toStdString();
        EXPECT_EQ(lastByom(), (QJsonObject{{"type", "byom"}, {"action", "refresh"}, {"mediaType", "camera"}}));
        answerRefresh("camera");
        ASSERT_TRUE(test::waitUntil([&] { return camera.connections() >= round && camera.hasClient(); }, 10000))
            << app.output().toStdString();
        board.sendJson({{"type", "byom"}, {"action", "ready"}, {"mediaType", "camera"}});
        // A meeting program reads the camera; within the client's 2 s poll the board's pictures go to it.
        const CameraReading reading = readCamera(QStringLiteral("camera-%1").arg(round), &app, [&] { sendPictures(120); }, tenBoardFrames);
        ASSERT_GE(reading.frames, 1) << app.output().toStdString();
        EXPECT_GE(reading.boardFrames, 10) << "of " << reading.frames << " frames\n" << app.output().toStdString();
    }

    QTemporaryDir home;
    QTemporaryDir dir;
    test::PrivatePipeWire pipewire;
    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress::LocalHost};
    test::FakeWebSocketPeer camera;
    test::FakeWebSocketPeer microphone;
    std::vector<QByteArray> aacFrames;
    std::vector<QByteArray> accessUnits;

private:
    std::vector<std::pair<std::string, QByteArray>> saved_;
};

} // namespace lc::byom_e2e
