// The shipped executable uses the board's camera and microphone as this computer's virtual camera and
// microphone, against a private PipeWire (with WirePlumber and pipewire-pulse), the audio host the program
// installs, and the camera extension it starts itself. From the home page's BYOM item the BYOM window opens;
// switched on from the keyboard, the board's AAC tone (made by ffmpeg) is heard in a recording of
// "Lumacaster 2 Microphone" and the board's H.264 pictures reach a PipeWire consumer of
// "Lumacaster 2 Camera"; switched off, both sockets close normally; back, the board is told "stop". Twice
// with one profile; a third time the board is lost while both run: the streams end with the connection and
// quitting leaves nothing running.


#include "BYOMEndToEnd.h"

namespace lc {
namespace {

using namespace byom_e2e;

class BYOMEndToEndX11 : public BYOMEndToEnd {};

TEST_F(BYOMEndToEndX11, TheBoardsMicrophoneAndCameraReachMeetingProgramsTwiceThenTheBoardIsLost)
{
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
        ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
        QString window;
        pair(app, window);
        if (HasFatalFailure())
            return;

        openWindow(app, window, launch);
        ASSERT_TRUE(test::waitUntil([&] { return app.output().contains("[CameraExtension] started as process"); }, 10000) || launch > 1)
            << app.output().toStdString();
        runMicrophone(app, window, launch);
        runCamera(app, window, launch);
        app.screenshot(QStringLiteral("Board Camera & Microphone"), QStringLiteral("byom-window-%1.png").arg(launch),
                       [](const QImage&) { return true; });

        // Both off from the keyboard (the camera toggle has it, then the microphone's): the sockets close normally.
        ASSERT_TRUE(app.key(window, QStringLiteral("space"))) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return camera.closeCode() == 1000 && !camera.hasClient(); }, 10000)) << app.output().toStdString();
        ASSERT_TRUE(app.key(window, QStringLiteral("shift+Tab")));
        ASSERT_TRUE(app.key(window, QStringLiteral("space")));
        ASSERT_TRUE(test::waitUntil([&] { return microphone.closeCode() == 1000 && !microphone.hasClient(); }, 10000))
            << app.output().toStdString();
        // Back: with nothing running, the board is told to stop.
        ASSERT_TRUE(app.click(window, kToolbarFirstItem));
        ASSERT_TRUE(test::waitUntil([&] { return count("byom", "stop") >= launch; }, 10000)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[HomeViewController] home page shown")) << app.output().toStdString();

        const QRegularExpressionMatch child =
            QRegularExpression(QStringLiteral(R"(\[CameraExtension\] started as process (\d+))")).match(QString::fromUtf8(app.output()));
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
        // Nothing of the program is left running: its camera extension ended with it.
        if (child.hasMatch()) {
            EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1/exe").arg(child.captured(1))); }, 10000));
        }
        board.closeClient();
        ASSERT_TRUE(board.waitForNoClient(20000));
    }

    // A third time both run and the board is lost: both media stop with the session, their sockets close.
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    QString window;
    pair(app, window);
    if (HasFatalFailure())
        return;
    openWindow(app, window, 3);
    switchBothOn(app, window, 4);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(test::waitUntil([&] { return microphone.connections() >= 3 && microphone.hasClient() && camera.connections() >= 3
                                             && camera.hasClient(); },
                                10000))
        << app.output().toStdString();
    sendTone(20);
    sendPictures(10);
    board.abortClient();
    board.stopListening();
    ASSERT_TRUE(test::waitUntil([&] { return !microphone.hasClient() && !camera.hasClient(); }, 60000)) << app.output().toStdString();
    // The program tries to reconnect; quitting meanwhile ends everything it started.
    const QRegularExpressionMatch child =
        QRegularExpression(QStringLiteral(R"(\[CameraExtension\] started as process (\d+))")).match(QString::fromUtf8(app.output()));
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    ASSERT_TRUE(child.hasMatch());
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1/exe").arg(child.captured(1))); }, 10000));
}

} // namespace
} // namespace lc
