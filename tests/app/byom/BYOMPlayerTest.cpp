// The BYOM player against the board's camera and microphone WebSockets on loopback and a private PipeWire
// whose null sink stands for the virtual microphone: it shows the board's pictures and plays its sound
// there, reports every tenth block, starts again 1 s after each socket error without piling up displays,
// threads or descriptors, follows a device added and removed, and lets go of the sound server's reports
// when it is destroyed in the middle of a device change. Its window fits the small screen and closes when
// the session with the board is lost.

#include "FakeMediaServer.h"
#include "LayoutCheck.h"
#include "MediaTestUtil.h"
#include "PrivatePipeWire.h"
#include "ProcessResources.h"
#include "TestUtil.h"

#include "app/byom/BYOMPlayer.h"
#include "app/byom/BYOMPlayerWindow.h"
#include "app/byom/VexaCamera.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/BoardScreenSurface.h"
#include "app/ui/ProgressSpinner.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::LogCapture;

constexpr const char* kMicrophoneSink = "byom_test_microphone";
constexpr const char* kOtherSink = "byom_test_other";

int countLines(const LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const std::string& line : log.lines())
        n += line.find(text) != std::string::npos;
    return n;
}

// A port on which nothing listens: every connection to it is refused at once.
quint16 refusingPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Without a camera extension: the virtual camera client finds nothing and asks for nothing.
class NoVirtualCamera {
public:
    NoVirtualCamera() : saved_(VexaCamera::environment())
    {
        VexaCamera::environment().activateExtension = {};
        VexaCamera::environment().makeCameraSystem = [] { return std::shared_ptr<cmio::CameraSystem>(); };
        VexaCamera::shared().resetForTesting();
    }
    ~NoVirtualCamera()
    {
        VexaCamera::shared().resetForTesting();
        VexaCamera::environment() = saved_;
    }

private:
    VexaCamera::Environment saved_;
};

class BYOMPlayerStreams : public testing::Test {
protected:
    void SetUp() override
    {
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        pipewire.applyToThisProcess();
        ASSERT_TRUE(camera.listen());
        ASSERT_TRUE(microphone.listen());
        savedPorts = SocketManager::shared().mediaPorts;
        savedHost = HomeManger::shared().hostIP;
        HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
        SocketManager::shared().mediaPorts.cameraWebSocket = camera.port();
        SocketManager::shared().mediaPorts.audioWebSocket = microphone.port();
        microphoneModule = loadSink(kMicrophoneSink, "Lumacaster 2 Microphone");
        ASSERT_FALSE(microphoneModule.empty());
    }
    void TearDown() override
    {
        SocketManager::shared().mediaPorts = savedPorts;
        HomeManger::shared().hostIP = savedHost;
    }

    // A null sink; returns its module's number (empty when it could not be made).
    std::string loadSink(const char* name, const char* description)
    {
        std::string output;
        pipewire.run({"pactl", "load-module", "module-null-sink", std::string("sink_name=") + name,
                      std::string("sink_properties='device.description=\"") + description + "\"'"},
                     &output);
        while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
            output.pop_back();
        return output;
    }
    void unload(const std::string& module) { pipewire.run({"pactl", "unload-module", module}); }

    bool playsIntoTheMicrophone(const BYOMPlayer& player) const
    {
        return player.isAudioEngineRunning() && player.audioOutputName() == QLatin1String(kMicrophoneSink)
               && player.isListeningForDeviceChanges();
    }

    test::PrivatePipeWire pipewire;
    NoVirtualCamera noCamera;
    test::FakeWebSocketPeer camera;
    test::FakeWebSocketPeer microphone;
    SocketManager::MediaPorts savedPorts;
    QString savedHost;
    std::string microphoneModule;
    QTemporaryDir dir;
};

TEST_F(BYOMPlayerStreams, ShowsTheBoardsPicturesPlaysItsSoundAndReportsEveryTenthBlock)
{
    const QString tone = dir.filePath("tone.aac");
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2", "-ac", "2", "-c:a", "aac",
                              "-f", "adts", tone}));
    const std::vector<QByteArray> aacFrames = test::splitAdtsFrames(test::readFile(tone));
    const QString video = dir.filePath("board.h264");
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "color=c=0x20c040:s=640x360:r=30", "-frames:v", "20", "-pix_fmt", "yuv420p",
                              "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-g", "20", "-f", "h264", video}));
    const std::vector<QByteArray> accessUnits = test::splitAccessUnits(test::readFile(video));
    ASSERT_EQ(accessUnits.size(), 20u);

    LogCapture log;
    BYOMPlayer player;
    player.resize(320, 180);
    player.show();
    player.startIFPMirror();
    EXPECT_TRUE(playsIntoTheMicrophone(player));
    EXPECT_EQ(player.targetLumacasterDeviceID(), QLatin1String(kMicrophoneSink));
    EXPECT_TRUE(log.contains("Set audio engine output to Lumacaster 2 Audio device"));
    ASSERT_TRUE(test::waitUntil([&] { return camera.hasClient() && microphone.hasClient(); }, 10000));

    // A picture before the first sequence parameter set is not decoded.
    camera.sendBinary(accessUnits[1]);
    test::pump(100);
    EXPECT_EQ(player.framesDecoded(), 0u);
    // About 1 s of the board's sound in real time, with its pictures.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 47; ++i) {
        microphone.sendBinary(aacFrames[static_cast<size_t>(i)]);
        if (i < 20)
            camera.sendBinary(accessUnits[static_cast<size_t>(i)]);
        while (clock.elapsed() < (i + 1) * 1024 * 1000 / 48000)
            test::pump(2);
    }
    ASSERT_TRUE(test::waitUntil([&] { return player.framesDecoded() == 20u && player.sampleBufferLayer()->picturesDrawn() > 0; }, 10000));
    EXPECT_EQ(player.sampleBufferLayer()->currentPicture().width(), 640);
    ASSERT_TRUE(test::waitUntil([&] { return player.statistics().framesPlayed >= 20; }, 10000));
    // Every block is either handed on or dropped by the low-delay rule (the decoder may keep back its first).
    ASSERT_TRUE(test::waitUntil([&] { return player.statistics().framesScheduled + player.droppedFrameCount() >= 46; }, 10000));

    // One report for each tenth block handed to the sound server, and none between; a block's report is
    // written just after it is counted.
    const qint64 scheduled = player.statistics().framesScheduled;
    const QRegularExpression report(QStringLiteral(R"(Frame #(\d+): 延遲 [0-9.]+ms, 處理時間 [0-9.]+ms \[音頻執行緒\])"));
    std::vector<int> reported;
    test::waitUntil([&] {
        reported.clear();
        for (const std::string& line : log.lines()) {
            const QRegularExpressionMatch match = report.match(QString::fromStdString(line));
            if (match.hasMatch())
                reported.push_back(match.captured(1).toInt());
        }
        return static_cast<qint64>(reported.size()) >= scheduled / 10;
    }, 10000);
    ASSERT_GE(scheduled, 20);
    ASSERT_EQ(static_cast<qint64>(reported.size()), scheduled / 10) << scheduled;
    for (size_t i = 0; i < reported.size(); ++i)
        EXPECT_EQ(reported[i], static_cast<int>(10 * (i + 1)));
    EXPECT_LE(scheduled + player.droppedFrameCount(), 47);

    player.stopIFPMirror();
    EXPECT_FALSE(player.isAudioEngineRunning());
    EXPECT_FALSE(player.isListeningForDeviceChanges());
    EXPECT_TRUE(test::waitUntil([&] { return camera.closeCode() == 1000 && microphone.closeCode() == 1000; }, 10000));
}

TEST_F(BYOMPlayerStreams, StartsAgainOneSecondAfterEachSocketErrorWithoutGrowing)
{
    // The board's camera socket refuses every connection: each start ends in an error.
    SocketManager::shared().mediaPorts.cameraWebSocket = refusingPort();
    test::ManualClockScope time;
    LogCapture log;
    BYOMPlayer player;
    player.show();
    player.startIFPMirror();

    test::ProcessResources warm;
    for (int restart = 1; restart <= 11; ++restart) {
        SCOPED_TRACE(restart);
        ASSERT_TRUE(test::waitUntil([&] { return countLines(log, "BYOMPlayer Retry sendStartCall down") == restart; }, 10000));
        ASSERT_TRUE(player.isRestartPending());
        EXPECT_FALSE(player.isAudioEngineRunning());
        EXPECT_FALSE(player.isListeningForDeviceChanges());
        const int made = countLines(log, "create Tcp Audio Server");
        time.clock.advance(Duration(999));
        test::pump(50);
        EXPECT_EQ(countLines(log, "create Tcp Audio Server"), made);
        if (restart == 1) {
            // The first round makes what every round needs (the sound server's threads among them).
            warm = test::ProcessResources::now();
        } else {
            EXPECT_TRUE(test::waitUntil([&] {
                // Sockets the channel let go of are deleted on a later turn of the event loop, which this
                // test's pumping does not reach by itself (the refused ones hold their descriptor till then).
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const test::ProcessResources now = test::ProcessResources::now();
                return now.threads <= warm.threads && now.descriptors <= warm.descriptors;
            }, 10000)) << test::ProcessResources::describe().toStdString();
        }
        EXPECT_EQ(player.findChildren<BoardScreenSurface*>().size(), 1);
        EXPECT_LE(VexaCamera::shared().observerCount(), 1);
        time.clock.advance(Duration(1));
        ASSERT_TRUE(test::waitUntil([&] { return countLines(log, "create Tcp Audio Server") == made + 1; }, 10000));
    }
    player.stopIFPMirror();
    EXPECT_FALSE(player.isRestartPending());
}

TEST_F(BYOMPlayerStreams, FollowsAnOutputAddedAndRemovedAndTheVirtualMicrophoneComingBack)
{
    LogCapture log;
    BYOMPlayer player;
    player.startIFPMirror();
    ASSERT_TRUE(playsIntoTheMicrophone(player));

    // Another output comes and goes while the virtual microphone stays: the sound is built again on it.
    const std::string other = loadSink(kOtherSink, "Other Output");
    ASSERT_FALSE(other.empty());
    ASSERT_TRUE(test::waitUntil([&] { return countLines(log, "Current engine device ID: ") == 1; }, 10000));
    EXPECT_TRUE(player.isRebuildPending());
    ASSERT_TRUE(test::waitUntil([&] { return playsIntoTheMicrophone(player); }, 10000));
    unload(other);
    ASSERT_TRUE(test::waitUntil([&] { return countLines(log, "Current engine device ID: ") == 2; }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return playsIntoTheMicrophone(player); }, 10000));

    // The virtual microphone goes: forgotten, and nothing is rebuilt.
    unload(microphoneModule);
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("Lumacaster2 device disconnected"); }, 10000));
    EXPECT_TRUE(player.targetLumacasterDeviceID().isEmpty());
    test::pump(300);
    EXPECT_EQ(countLines(log, "Current engine device ID: "), 2);
    EXPECT_FALSE(player.isRebuildPending());

    // It comes back: found again, and the sound goes back into it.
    microphoneModule = loadSink(kMicrophoneSink, "Lumacaster 2 Microphone");
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(std::string("Lumacaster2 device ID changed from  to ") + kMicrophoneSink); },
                                10000));
    ASSERT_TRUE(test::waitUntil([&] { return countLines(log, "Current engine device ID: ") == 3; }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return playsIntoTheMicrophone(player); }, 10000));
    EXPECT_EQ(player.targetLumacasterDeviceID(), QLatin1String(kMicrophoneSink));
    player.stopIFPMirror();
}

TEST_F(BYOMPlayerStreams, DestroyedDuringADeviceChangeItHearsNothingMoreAndLeavesNoThread)
{
    struct Row {
        const char* when;
        bool waitForTheRebuild;
    };
    for (const Row row : {Row{"as the change is reported", false}, Row{"while the rebuild waits", true}}) {
        SCOPED_TRACE(row.when);
        const test::ProcessResources before = test::ProcessResources::now();
        LogCapture log;
        auto player = std::make_unique<BYOMPlayer>();
        player->startIFPMirror();
        ASSERT_TRUE(playsIntoTheMicrophone(*player));
        ASSERT_TRUE(test::waitUntil([&] { return camera.hasClient() && microphone.hasClient(); }, 10000));
        const std::string other = loadSink(kOtherSink, "Other Output");
        if (row.waitForTheRebuild) {
            ASSERT_TRUE(test::waitUntil([&] { return player->isRebuildPending(); }, 10000));
        }
        player.reset();
        const size_t linesAtEnd = log.lines().size();

        // Further changes, and the time a rebuild would have taken: nothing reaches the player any more.
        unload(other);
        test::pump(1500);
        const std::vector<std::string> lines = log.lines();
        for (size_t i = linesAtEnd; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].find("Audio device"), std::string::npos) << lines[i];
            EXPECT_EQ(lines[i].find("playing into"), std::string::npos) << lines[i];
        }
        EXPECT_TRUE(test::waitUntil([&] { return test::ProcessResources::now().threads <= before.threads; }, 10000))
            << test::ProcessResources::describe().toStdString();
    }
}

TEST(BYOMPlayerWindow, LayoutOfTheBYOMPlayerWindow)
{
    NoVirtualCamera noCamera;
    QTemporaryDir dir;
    const QString video = dir.filePath("board.h264");
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=640x360:r=30", "-frames:v", "1", "-pix_fmt", "yuv420p", "-c:v",
                              "libx264", "-profile:v", "baseline", "-f", "h264", video}));
    QPointer<BYOMPlayerWindow> window = BYOMPlayerWindow::showShared();
    EXPECT_EQ(BYOMPlayerWindow::showShared(), window.data());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Board Camera & Microphone Player"));
    // Until the first picture it says what it waits for, with the kit's spinner turning.
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }, 5000));
    auto* waiting = window->findChild<QWidget*>(QStringLiteral("waitingForCamera"));
    ASSERT_NE(waiting, nullptr);
    auto* spinner = waiting->findChild<ProgressSpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(waiting->isVisible() && spinner->isVisible() && spinner->isAnimating());
    auto* words = waiting->findChild<QLabel*>();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), Localization::localized(QStringLiteral("BYOMPlayerWaitingDescription")));
    EXPECT_TRUE(test::goodLayout(window, QStringLiteral("byom-player-waiting")));
    window->player()->handleVideoData(test::readFile(video));
    ASSERT_TRUE(test::waitUntil([&] { return window->player()->sampleBufferLayer()->picturesDrawn() > 0; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return !waiting->isVisible(); }, 5000));
    EXPECT_TRUE(test::goodLayout(window, QStringLiteral("byom-player-window")));
    // Escape closes it, and it goes.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }, 5000));
}

TEST(BYOMPlayerWindow, TheLossOfTheSessionClosesIt)
{
    NoVirtualCamera noCamera;
    QPointer<BYOMPlayerWindow> window = BYOMPlayerWindow::showShared();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }, 5000));
    NotificationCenter::defaultCenter().post(QStringLiteral("heartbeatDisconnected"));
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }, 5000));
}

} // namespace
} // namespace lc
