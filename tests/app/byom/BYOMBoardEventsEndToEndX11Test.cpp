// The shipped executable's BYOM window when the board and the computer change under it: an output added
// and removed while the microphone plays (the tone still reaches "Lumacaster 2 Microphone"), the board's
// "byom" errors (a camera error stops the camera, and its readers get the placeholder instead of the
// board's pictures; an audio error stops the microphone; an error without a text medium changes nothing;
// none of them tells the board "stop" while the window is shown), the board refusing the camera (its alert
// on the window), and a lost connection whose restored home page asks the board for BYOM exactly once.

#include "BYOMEndToEnd.h"

namespace lc {
namespace {

using namespace byom_e2e;

class BYOMBoardEventsEndToEndX11 : public BYOMEndToEnd {};

// The camera's toggle, right of the microphone's, in the BYOM window moved to the screen's corner.
const QPoint kCameraToggle{309, 240};

TEST_F(BYOMBoardEventsEndToEndX11, DeviceChangesByomErrorsAndAReconnection)
{
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    pair(app, window);
    if (HasFatalFailure())
        return;
    openWindow(app, window, 1);
    switchBothOn(app, window, 0);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(test::waitUntil([&] { return microphone.hasClient() && camera.hasClient(); }, 10000)) << app.output().toStdString();

    // An output comes and goes: the microphone's player is built again each time and still plays into it.
    const qsizetype playing = app.output().count("[BYOMAudio] playing into");
    std::string module;
    ASSERT_EQ(pipewire.run({"pactl", "load-module", "module-null-sink", "sink_name=byom_e2e_other"}, &module), 0);
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[BYOMAudio] the audio devices changed") == 1; }, 10000))
        << app.output().toStdString();
    // The rebuild waits a second without following the devices (it reads them afresh when it runs): the
    // output goes once the microphone follows them again.
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[BYOMAudio] playing into") == playing + 1; }, 10000))
        << app.output().toStdString();
    ASSERT_EQ(pipewire.run({"pactl", "unload-module", QString::fromStdString(module).trimmed().toStdString()}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[BYOMAudio] the audio devices changed") == 2; }, 10000))
        << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[BYOMAudio] playing into") == playing + 2; }, 10000))
        << app.output().toStdString();
    expectToneRecorded(QStringLiteral("microphone-after-device-change"), app.output().toStdString());

    // A "byom" error whose medium is not a text changes nothing: the camera goes on showing the board.
    board.sendJson({{"type", "byom"}, {"action", "error"}, {"mediaType", 7}});
    const CameraReading before = readCamera(QStringLiteral("camera-before-error"), &app, [&] { sendPictures(90); }, tenBoardFrames);
    EXPECT_GE(before.boardFrames, 10) << "of " << before.frames << " frames\n" << app.output().toStdString();
    EXPECT_TRUE(microphone.hasClient() && camera.hasClient());
    // A camera error: the camera stops, its socket closes normally, and a reader gets the placeholder.
    board.sendJson({{"type", "byom"}, {"action", "error"}, {"mediaType", "camera"}});
    ASSERT_TRUE(test::waitUntil([&] { return !camera.hasClient(); }, 10000)) << app.output().toStdString();
    EXPECT_EQ(camera.closeCode(), 1000);
    EXPECT_TRUE(microphone.hasClient());
    const CameraReading after = readCamera(QStringLiteral("camera-after-error"), nullptr, [] {}, tenFrames);
    EXPECT_GE(after.frames, 10) << app.output().toStdString();
    // The camera extension opens a new reader's stream with the picture it holds, which can still be the
    // board's last one; every picture after it is the placeholder.
    EXPECT_LE(after.boardFrames, 1);
    // An audio error: the microphone stops too.
    board.sendJson({{"type", "byom"}, {"action", "error"}, {"mediaType", "audio"}});
    ASSERT_TRUE(test::waitUntil([&] { return !microphone.hasClient(); }, 10000)) << app.output().toStdString();
    EXPECT_EQ(microphone.closeCode(), 1000);
    // The window is shown: the board is not told to stop (by the program's next keepalives but one, all
    // it wrote before has come).
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(count("byom", "stop"), 0);
    app.screenshot(QStringLiteral("Board Camera & Microphone"), QStringLiteral("byom-window-after-errors.png"),
                   [](const QImage&) { return true; });

    // The camera asked for again, and the board has none to give: the alert that says so comes on this
    // window, and the camera stays off.
    // The audio error's alert is on the window: closed first, then the camera's toggle.
    board.sendJson({{"type", "byom"}, {"action", "ready"}, {"mediaType", "camera"}});
    const QString audioAlert = app.waitForSheet(window);
    ASSERT_FALSE(audioAlert.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(app.key(window, QStringLiteral("Return")));
    ASSERT_TRUE(app.waitForWindowGone(audioAlert)) << app.output().toStdString();
    const int refreshes = count("byom", "refresh");
    ASSERT_TRUE(app.click(window, kCameraToggle));
    ASSERT_TRUE(test::waitUntil([&] { return count("byom", "refresh") == refreshes + 1; }, 10000)) << app.output().toStdString();
    EXPECT_EQ(lastByom(), (QJsonObject{{"type", "byom"}, {"action", "refresh"}, {"mediaType", "camera"}}));
    board.sendJson({{"type", "byom"}, {"action", "refresh"}, {"mediaType", "camera"}, {"isAvailable", false}});
    ASSERT_TRUE(app.waitForOutput("[BYOM] the board has no camera to give")) << app.output().toStdString();
    const QString cameraAlert = app.waitForSheet(window);
    ASSERT_FALSE(cameraAlert.isEmpty()) << app.output().toStdString();
    app.screenshotOfScreen(QStringLiteral("byom-camera-refused.png"));
    EXPECT_FALSE(camera.hasClient());
    ASSERT_TRUE(app.key(window, QStringLiteral("Return")));
    ASSERT_TRUE(app.waitForWindowGone(cameraAlert)) << app.output().toStdString();

    // The connection is cut: the program connects again, and its home page, restored, asks the board for
    // BYOM once (the media were on when the session was lost).
    const int starts = count("byom", "start");
    const qsizetype homes = app.output().count("[HomeViewController] home page shown");
    board.abortClient();
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[HomeViewController] home page shown") > homes; }, 60000))
        << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return count("byom", "start") == starts + 1; }, 10000)) << app.output().toStdString();
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(count("byom", "start"), starts + 1);
    EXPECT_FALSE(microphone.hasClient());
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

} // namespace
} // namespace lc
