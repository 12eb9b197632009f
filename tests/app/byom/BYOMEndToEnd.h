#pragma once

// The shipped executable against the fake board, a private PipeWire (with WirePlumber and pipewire-pulse),
// the audio host the program installs and the camera extension it starts itself: what the BYOM tests share.

#include "FakeBoard.h"
#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "PrivatePipeWire.h"
#include "RealApplication.h"
#include "SpawnedProgram.h"
#include "TestUtil.h"

#include "app/core/PairCode.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace lc::byom_e2e {

using test::FakeBoard;
using test::RealApplication;

inline const QPoint kPairingField{150, 205};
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
        return QStringLiteral(
                   R"({"boardControlPort": %1, "boardCameraPort": %2, "boardMicrophonePort": %3, "webRTCStunServerHost": "",
            "isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
            "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": true,
            "isDiscoveryTutorial": true, "isHomeTutorialVersion": "v.20260506"})")
            .arg(board.port())
            .arg(camera.port())
            .arg(microphone.port())
            .toUtf8();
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

    // Frequency and level of each half second of 16-bit mono 48 kHz PCM (the first half second skipped).
    // The frequency is where the half second's spectrum peaks, which a block dropped for low delay leaves
    // where it is (it bends a zero-crossing count); the level is the RMS amplitude, 1 at full scale.
    struct Segment {
        double frequency = 0;
        double rms = 0;
    };
    static std::vector<Segment> analyse(const QString& raw)
    {
        constexpr qsizetype kHalfSecond = 48000 / 2 * 2;
        const QByteArray pcm = test::readFile(raw);
        std::vector<Segment> segments;
        for (qsizetype at = kHalfSecond; at + kHalfSecond <= pcm.size(); at += kHalfSecond) {
            const QByteArray half = pcm.mid(at, kHalfSecond);
            segments.push_back({test::strongestFrequency(half, 48000, 400, 2000, 10), test::rmsLevel(half)});
        }
        return segments;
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
        ASSERT_TRUE(app.click(window, kToolbarFirstItem));
        ASSERT_TRUE(test::waitUntil([&] { return count("byom", "start") >= round; }, 10000)) << app.output().toStdString();
        board.sendJson({{"type", "byom"}, {"action", "approve"}});
        ASSERT_TRUE(test::waitUntil(
            [&] { return app.output().contains("the board's camera and microphone window is shown"); }, 10000))
            << app.output().toStdString();
    }

    // Connects the program to the board by its pair code and waits for the home page.
    void pair(RealApplication& app, QString& window)
    {
        ASSERT_TRUE(test::waitUntil([&] { return !(window = app.window(QStringLiteral("Lumacaster 2"))).isEmpty(); }, 20000));
        app.tool("xdotool", {"windowmove", "--sync", window, "0", "0"});
        ASSERT_TRUE(test::waitUntil([&] { return devicesExist(); }, 30000)) << app.output().toStdString();
        ASSERT_TRUE(app.click(window, kPairingField));
        ASSERT_TRUE(app.type(window, pairCodeFromIP(QStringLiteral("127.0.0.1"))));
        ASSERT_TRUE(app.key(window, QStringLiteral("Return")));
        ASSERT_TRUE(app.waitForOutput("[HomeViewController] home page shown")) << app.output().toStdString();
        test::pump(500);
    }

    // Records "Lumacaster 2 Microphone" while the board speaks for 6 s; from the moment the tone comes through,
    // every half second is sound at the tone's level, and nearly all hold the tone.
    void expectToneRecorded(const QString& name, const std::string& context)
    {
        const QString raw = dir.filePath(name + QStringLiteral(".raw"));
        // Fragments with room to spare: a recorder asking for 20 ms ones loses whole stretches of what it
        // records when the machine is loaded, which says nothing of the microphone.
        test::SpawnedProgram recorder({"parecord", "--raw", "--latency-msec=200", "--format=s16le", "--rate=48000", "--channels=1",
                                       "--device=lumacaster2_microphone", raw.toStdString()},
                                      pipewire.childEnvironment());
        ASSERT_TRUE(recorder.isStarted());
        // The recording runs before the board speaks.
        ASSERT_TRUE(test::waitUntil([&] { return QFile(raw).size() > 0; }, 10000)) << recorder.output();
        // The board speaks for 6 s, and on while fewer than 6 s are recorded (at most 20 s in all): a loaded
        // machine can starve the recorder, which says nothing of the microphone, while a microphone that
        // stops still ends with too short a recording.
        const qint64 before = QFile(raw).size();
        QElapsedTimer speaking;
        speaking.start();
        int sent = 0;
        for (; sent < 282 || (QFile(raw).size() - before < 6 * 48000 * 2 && speaking.elapsed() < 20000); sent += 47)
            sendTone(47, sent);
        recorder.signal(SIGINT);
        ASSERT_TRUE(waitForEnd(recorder, 10000));
        const std::vector<Segment> segments = analyse(raw);
        QStringList seen;
        for (const Segment& segment : segments)
            seen << QStringLiteral("%1 Hz at %2").arg(segment.frequency).arg(segment.rms, 0, 'f', 4);
        // The recording starts before the board speaks: it begins with silence until the tone's first block
        // has come through, which on a loaded machine can take over a second. From then on every half
        // second but the last is sound at the tone's level, and nearly all peak at the tone (blocks dropped
        // for low delay, one after another on a loaded machine, smear a half second's spectrum).
        size_t first = 1;
        while (first + 1 < segments.size() && first <= 3 && segments[first].rms <= 0.03)
            ++first;
        ASSERT_GE(segments.size(), first + 4) << QFile(raw).size() << " bytes recorded: " << seen.join(", ").toStdString() << "\n"
                                              << recorder.output() << context;
        size_t withTone = 0;
        for (size_t i = first; i + 1 < segments.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GT(segments[i].rms, 0.03) << seen.join(QStringLiteral(", ")).toStdString();
            EXPECT_LT(segments[i].rms, 0.3) << seen.join(QStringLiteral(", ")).toStdString();
            withTone += std::abs(segments[i].frequency - kToneHz) <= 20;
        }
        const size_t judged = segments.size() - 1 - first;
        EXPECT_GE(withTone * 10, judged * 8) << seen.join(QStringLiteral(", ")).toStdString();
        // The rate itself is read from the spectrum's peak over the whole recording, more finely.
        const QByteArray afterFirstHalfSecond = test::readFile(raw).mid(48000);
        EXPECT_NEAR(test::strongestFrequency(afterFirstHalfSecond, 48000, kToneHz - 100, kToneHz + 100, 0.5), kToneHz, 3)
            << seen.join(QStringLiteral(", ")).toStdString();
    }

    // What a meeting program reading "Lumacaster 2 Camera" gets while `feed` runs: how many frames, and
    // how many of them show the board's colour at their centre.
    struct CameraReading {
        int frames = 0;
        int boardFrames = 0;
    };
    CameraReading readCamera(const QString& name, const std::function<void()>& feed, bool waitForStreaming)
    {
        const QString file = dir.filePath(name + QStringLiteral(".bgrx"));
        QFile::remove(file);
        test::SpawnedProgram consumer({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=lumacaster2_camera", "!",
                                       "video/x-raw,width=1920,height=1080", "!", "videoscale", "method=nearest-neighbour", "!",
                                       QStringLiteral("video/x-raw,width=%1,height=%2").arg(kReadWidth).arg(kReadHeight).toStdString(),
                                       "!", "videoconvert", "!", "video/x-raw,format=BGRx", "!", "filesink",
                                       "location=" + file.toStdString()},
                                      pipewire.childEnvironment());
        CameraReading reading;
        if (!consumer.isStarted())
            return reading;
        // The client polls every 2 s whether exactly one program reads the camera.
        if (waitForStreaming)
            test::waitUntil([&] { return QFile(file).size() >= kFrameBytes; }, 20000);
        test::pump(2500);
        feed();
        test::pump(500);
        consumer.signal(SIGINT);
        waitForEnd(consumer, 10000);
        const QByteArray frames = test::readFile(file);
        for (qsizetype at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
            const auto* centre = reinterpret_cast<const uchar*>(frames.constData() + at + (kReadHeight / 2 * kReadWidth + kReadWidth / 2) * 4);
            ++reading.frames;
            reading.boardFrames += near(centre, kBoardColour);
        }
        return reading;
    }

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
        const CameraReading reading = readCamera(QStringLiteral("camera-%1").arg(round), [&] { sendPictures(120); }, true);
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
