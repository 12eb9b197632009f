// The BYOM player in the shipped executable: opened from the settings menu while a board is connected, it
// plays the board's AAC tone (made by ffmpeg) into "Lumacaster 2 Microphone" and shows the board's H.264
// pictures, which also reach a PipeWire consumer of "Lumacaster 2 Camera". It reports every tenth block,
// follows an output added and removed in the private PipeWire, starts again 1 s after the board cuts a
// socket (telling the board "stopCallTcp" "down" first), and Escape closes it and its sockets, after which
// the camera's readers get the placeholder again.

#include "BYOMEndToEnd.h"

#include <QApplication>
#include <QFontMetrics>

namespace lc {
namespace {

using namespace byom_e2e;

class BYOMPlayerEndToEndX11 : public BYOMEndToEnd {
protected:
    int stopCalls() const
    {
        int n = 0;
        for (const QJsonObject& message : board.messages(QStringLiteral("stopCallTcp")))
            n += message.value("direction").toString() == QLatin1String("down");
        return n;
    }
    static qsizetype logged(const char* text, RealApplication& app) { return app.output().count(text); }
};

TEST_F(BYOMPlayerEndToEndX11, FromTheMenuThePlayerFeedsTheVirtualDevicesFollowsOutputsAndStartsAgainAfterACut)
{
    PairedApplication app(home.path(), board, RealApplication::Launch()
                                         .withSettings(settings())
                                         .onDisplay(desktop.display())
                                         .withVariable(QStringLiteral("LC_LOG_LEVEL"), QStringLiteral("debug")));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    pair(app, window);
    if (HasFatalFailure())
        return;

    // Settings menu (beside the application menu): device name, allow list, then the player.
    const int x = QFontMetrics(QApplication::font()).horizontalAdvance("Application") + 40;
    ASSERT_TRUE(app.click(window, QPoint(x, 10)));
    app.tool("xdotool", {"key", "--delay", "80", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(app.waitForOutput("[BYOMPlayer] the player window is shown")) << app.output().toStdString();
    QString player;
    ASSERT_FALSE((player = app.waitForWindow(QStringLiteral("Board Camera & Microphone Player"))).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return camera.hasClient() && microphone.hasClient(); }, 10000)) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("Set audio engine output to Lumacaster 2 Audio device")) << app.output().toStdString();

    expectToneRecorded(QStringLiteral("player-microphone"), app.output().toStdString());
    EXPECT_TRUE(app.output().contains("Frame #10: ")) << app.output().toStdString();
    EXPECT_FALSE(app.output().contains("Frame #5: "));
    const CameraReading reading = readCamera(QStringLiteral("player-camera"), &app, [&] { sendPictures(120); }, tenBoardFrames);
    EXPECT_GE(reading.boardFrames, 10) << "of " << reading.frames << " frames\n" << app.output().toStdString();
    const QImage shot = app.screenshot(QStringLiteral("Board Camera & Microphone Player"), QStringLiteral("byom-player-window.png"),
                                       [](const QImage& image) {
                                           const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
                                           return std::abs(centre.green() - kBoardColour.green()) <= kTolerance;
                                       });
    EXPECT_FALSE(shot.isNull());
    if (!shot.isNull()) {
        EXPECT_LE(shot.width(), 1024);
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        EXPECT_NEAR(centre.green(), kBoardColour.green(), kTolerance) << centre.name().toStdString();
    }

    // An output comes and goes: each time the sound is built again, into the virtual microphone. The
    // rebuild waits a second without following the devices (it reads them afresh when it runs), so the
    // output goes once the player follows them again.
    const qsizetype rebuilt = logged("Current engine device ID: ", app);
    const qsizetype playing = logged("[BYOMPlayer] playing into", app);
    std::string module;
    ASSERT_EQ(pipewire.run({"pactl", "load-module", "module-null-sink", "sink_name=byom_e2e_other"}, &module), 0);
    ASSERT_TRUE(test::waitUntil([&] { return logged("Current engine device ID: ", app) == rebuilt + 1; }, 10000))
        << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return logged("[BYOMPlayer] playing into", app) == playing + 1; }, 10000))
        << app.output().toStdString();
    ASSERT_EQ(pipewire.run({"pactl", "unload-module", QString::fromStdString(module).trimmed().toStdString()}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return logged("Current engine device ID: ", app) == rebuilt + 2; }, 10000))
        << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return logged("Set audio engine output to Lumacaster 2 Audio device", app) >= 3; }, 10000))
        << app.output().toStdString();
    expectToneRecorded(QStringLiteral("player-microphone-after-change"), app.output().toStdString());

    // The board cuts the camera socket: the board is told to stop, and 1 s later both sockets come again.
    const int cameraConnections = camera.connections();
    const int microphoneConnections = microphone.connections();
    const int stops = stopCalls();
    camera.abortClient();
    ASSERT_TRUE(test::waitUntil([&] { return stopCalls() == stops + 1; }, 10000)) << app.output().toStdString();
    // The log is written on a thread of its own: the line may come after the board has the message.
    EXPECT_TRUE(app.waitForOutput("[BYOMPlayer] BYOMPlayer Retry sendStartCall down")) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return camera.connections() == cameraConnections + 1 && camera.hasClient()
                                             && microphone.connections() == microphoneConnections + 1 && microphone.hasClient(); },
                                10000))
        << app.output().toStdString();
    EXPECT_EQ(microphone.closeCode(), 1000);

    // Escape closes the window: the board is told to stop and both sockets close normally.
    ASSERT_TRUE(app.key(player, QStringLiteral("Escape")));
    ASSERT_TRUE(app.waitForOutput("[BYOMPlayer] the player window is closed")) << app.output().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !camera.hasClient() && !microphone.hasClient(); }, 10000));
    EXPECT_EQ(camera.closeCode(), 1000);
    EXPECT_EQ(microphone.closeCode(), 1000);
    // The message comes over the control channel, which the board reads apart from the media sockets: it
    // may be read after they have closed.
    EXPECT_TRUE(test::waitUntil([&] { return stopCalls() == stops + 2; }, 10000)) << stopCalls() << " stops";
    // A meeting program reading the camera now gets the placeholder, not the board's last picture.
    const CameraReading afterClose = readCamera(QStringLiteral("player-camera-after-close"), nullptr, [] {}, tenFrames);
    EXPECT_GE(afterClose.frames, 10) << app.output().toStdString();
    EXPECT_EQ(afterClose.boardFrames, 0);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

} // namespace
} // namespace lc
