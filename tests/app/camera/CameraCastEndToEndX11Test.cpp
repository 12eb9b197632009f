// The shipped executable casts a camera to a board on loopback: the camera is one the test plugs into a
// PipeWire of its own (lumacaster2-test-camera, one solid colour), the board's side of a WebRTC call is a
// second client of the engine that decodes what arrives, and the TCP path's H.264 is decoded by ffmpeg.
// Plugging and unplugging cameras is real, and so is the release of the camera when the window closes.

#include "CastBoardPeer.h"
#include "FakeBoard.h"
#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "PairedApplication.h"
#include "PrivatePipeWire.h"
#include "TestCamera.h"
#include "TestUtil.h"

#include "app/core/Localization.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::BoardPeer;
using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;
using test::TestCamera;

// The camera category on the home page: right of the videos.
const QPoint kCameraButton{338, 508};
const QColor kDeskColour(0x20, 0xc0, 0x40);
const QColor kRoomColour(0xe0, 0x40, 0x20);
constexpr int kColourTolerance = 40;

int curl(const QString& url, const QString& bodyFile)
{
    QProcess process;
    process.start(QStringLiteral("curl"), {"-s", "-o", bodyFile, "-w", "%{http_code}", url});
    test::waitForProcess(process, 30000);
    return process.readAllStandardOutput().toInt();
}

class EndToEndCameraX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        if (!desktop.start())
            GTEST_SKIP() << "needs Xvfb and openbox";
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        pipewire.applyToThisProcess();
        // A microphone: the monitor of a sink of the test's own, made the default source.
        std::string output;
        ASSERT_EQ(pipewire.run({"pactl", "load-module", "module-null-sink", "sink_name=test_mic"}, &output), 0) << output;
        ASSERT_EQ(pipewire.run({"pactl", "set-default-source", "test_mic.monitor"}, &output), 0) << output;
        board.script().askPassword = false;
        board.script().hostInfoExtras = QJsonObject{{"isSupportScreenshot", true}};
        board.script().onLine = [this](const QString& line) { onBoardLine(line); };
        ASSERT_TRUE(board.listen());
    }

    void onBoardLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = message.value("type").toString();
        if (type == QLatin1String("castRequest") && message.value("cmd").toString() == QLatin1String("request"))
            board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        else if (type == QLatin1String("startCall") && answerStartCallTcp)
            board.sendJson({{"type", "startCallTcp"}, {"result", 0}});
        else if (type == QLatin1String("startCall")) {
            // Every call meets a new peer on the board's side.
            peer = std::make_unique<BoardPeer>(board);
            board.sendJson({{"type", "ready"}});
        }
        else if (type == QLatin1String("bye") && peer)
            // The board ends its side of the call and confirms the close, as a board does.
            board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
        else if (peer)
            peer->take(message);
    }

    QByteArray settings(QJsonObject more = {}) const
    {
        more.insert("mediaServerPort", 0);
        return PairedApplication::settings(board, more);
    }

    // Pairs by code and opens the Camera category: the camera window's id, "" when a step failed.
    static QString openCameraWindow(PairedApplication& app)
    {
        const QString main = app.pairedMainWindow();
        if (main.isEmpty() || !app.click(main, kCameraButton))
            return {};
        return app.waitForWindow(Localization::localized(QStringLiteral("CameraTitle")));
    }

    std::size_t count(const char* type) const { return board.messages(QString::fromLatin1(type)).size(); }
    // The board's picture settles on the desk camera's colour. A call's first pictures can be off (one run
    // in about five hundred saw #008800 for #20c040 at the sixth) while the encoder's rate control settles
    // from its low starting bit rate, for longer on a busy machine.
    bool showsDeskColour() const
    {
        return test::waitUntil([&] { return test::nearColour(peer->centre(), kDeskColour, kColourTolerance); }, 10000);
    }
    std::vector<bool> keepDisplays() const
    {
        std::vector<bool> found;
        for (const QJsonObject& message : board.messages(QStringLiteral("client")))
            if (message.value("cmd").toString() == QLatin1String("settings"))
                found.push_back(message.value("keepDisplay").toBool());
        return found;
    }

    test::PrivateDesktop desktop;
    test::PrivatePipeWire pipewire;
    FakeBoard board{QHostAddress::LocalHost};
    std::unique_ptr<BoardPeer> peer;
    bool answerStartCallTcp = false;
};

// The camera over WebRTC: the board decodes the camera's colour; the microphone starts muted and the
// user unmutes it from the keyboard; a camera plugged in during the cast is listed (the program's own
// virtual camera never is) and ends nothing; Escape ends the cast with one "bye", keepDisplay false, and
// the camera released.
TEST_F(EndToEndCameraX11, TheBoardDecodesTheCameraUntilEscapeReleasesIt)
{
    TestCamera own(QStringLiteral("Lumacaster 2 Camera"), QStringLiteral("lc_test_own"), Qt::black);
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), kDeskColour);
    ASSERT_TRUE(own.start() && desk.start()) << desk.output().toStdString();
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    const QString window = openCameraWindow(app);
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == 1; }, 20000));
    EXPECT_EQ(board.messages("castRequest").front().value("category").toString(), "camera");
    ASSERT_TRUE(test::waitUntil([&] { return peer && peer->frames() > 10; }, 30000)) << app.output().toStdString();
    EXPECT_TRUE(showsDeskColour()) << QColor(peer->centre()).name().toStdString();
    EXPECT_EQ(peer->size(), QSize(640, 360));
    EXPECT_EQ(keepDisplays(), std::vector<bool>{true});
    EXPECT_TRUE(app.output().contains("[CameraStream] capturing lc_test_desk"));
    // The camera's offer goes out as the engine made it (only a screen cast's gets the fixed profile
    // line), and the camera window speaks as itself.
    ASSERT_FALSE(board.messages("offer").empty());
    EXPECT_FALSE(board.messages("offer").front().value("sdp").toString().contains("profile-level-id=640c1f"));
    EXPECT_FALSE(app.output().contains("[ScreenCaptureKitViewController]"));
    app.screenshotOfScreen(QStringLiteral("camera-cast-webrtc.png"));

    // Muted at the start; the keyboard reaches the mute button after the camera choice.
    EXPECT_FALSE(app.output().contains("[CameraViewController] the microphone is on"));
    ASSERT_TRUE(app.key(window, QStringLiteral("Tab")));
    ASSERT_TRUE(app.key(window, QStringLiteral("space")));
    ASSERT_TRUE(app.waitForOutput("[CameraViewController] the microphone is on", 10000)) << app.output().toStdString();

    // Another camera plugged in is offered, the program's own never; the cast goes on.
    TestCamera room(QStringLiteral("Room Camera"), QStringLiteral("lc_test_room"), kRoomColour);
    ASSERT_TRUE(room.start());
    ASSERT_TRUE(app.waitForOutput("Camera Device = Room Camera", 20000)) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("Camera Device = Desk Camera"));
    EXPECT_FALSE(app.output().contains("Camera Device = Lumacaster 2 Camera"));
    const int framesBefore = peer->frames();
    ASSERT_TRUE(test::waitUntil([&] { return peer->frames() > framesBefore + 10; }, 20000));
    EXPECT_FALSE(app.output().contains("the camera of the cast is gone"));
    EXPECT_EQ(count("bye"), 0u);

    ASSERT_TRUE(app.key(window, QStringLiteral("Escape")));
    ASSERT_TRUE(test::waitUntil([&] { return count("bye") == 1; }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return desk.consumers() == 0; }, 10000)) << desk.output().toStdString();
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(count("bye"), 1u);
    EXPECT_EQ(keepDisplays(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(app.window(Localization::localized(QStringLiteral("CameraTitle"))).isEmpty());
    // Another program opens the camera at once.
    bool ok = false;
    test::runTool(QStringLiteral("gst-launch-1.0"),
                  {"-q", "pipewiresrc", "target-object=lc_test_desk", "num-buffers=3", "!", "videoconvert", "!", "fakesink"}, &ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// Two launches with one profile: each casts the camera from its Camera category and releases it on Escape.
TEST_F(EndToEndCameraX11, EachLaunchWithOneProfileCastsTheCameraAndReleasesIt)
{
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), kDeskColour);
    ASSERT_TRUE(desk.start());
    QTemporaryDir home;
    for (std::size_t launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        peer.reset();
        PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
        const QString window = openCameraWindow(app);
        ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return peer && peer->frames() > 5; }, 30000)) << app.output().toStdString();
        EXPECT_TRUE(showsDeskColour()) << QColor(peer->centre()).name().toStdString();
        ASSERT_TRUE(app.key(window, QStringLiteral("Escape")));
        ASSERT_TRUE(test::waitUntil([&] { return count("bye") == launch; }, 20000)) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return desk.consumers() == 0; }, 10000)) << desk.output().toStdString();
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    }
}

// The chosen camera unplugged during the cast: the camera alert, once; its button ends the cast.
TEST_F(EndToEndCameraX11, UnpluggingTheCastCameraShowsTheAlertOnceAndItsButtonEndsTheCast)
{
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), kDeskColour);
    TestCamera room(QStringLiteral("Room Camera"), QStringLiteral("lc_test_room"), kRoomColour);
    ASSERT_TRUE(desk.start() && room.start());
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    const QString window = openCameraWindow(app);
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return peer && peer->frames() > 5; }, 30000)) << app.output().toStdString();
    TestCamera& cast = app.output().contains("[CameraStream] capturing lc_test_desk") ? desk : room;

    cast.stop();
    ASSERT_TRUE(app.waitForOutput("the camera of the cast is gone", 20000)) << app.output().toStdString();
    const QString alert = app.waitForSheet(window);
    ASSERT_FALSE(alert.isEmpty()) << app.output().toStdString();
    EXPECT_EQ(app.output().count("the camera of the cast is gone"), 1);
    app.screenshotOfScreen(QStringLiteral("camera-cast-gone.png"));
    ASSERT_TRUE(app.key(alert, QStringLiteral("Return")));
    ASSERT_TRUE(test::waitUntil([&] { return count("bye") == 1; }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return app.window(Localization::localized(QStringLiteral("CameraTitle"))).isEmpty(); }, 20000));
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The raw TCP path: H.264 of the camera's colour on the video socket; the microphone's PCM on the audio
// socket only once both the board and the user let it through.
TEST_F(EndToEndCameraX11, OverTcpTheBoardGetsTheCameraAndTheMicrophoneOnlyWhenUnmuted)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), kDeskColour);
    ASSERT_TRUE(desk.start());
    test::FakeStreamListener video;
    test::FakeStreamListener audio;
    ASSERT_TRUE(video.listen() && audio.listen());
    answerStartCallTcp = true;
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch()
                                         .withSettings(settings({{"boardVideoPort", video.port()}, {"boardAudioPort", audio.port()}}))
                                         .onDisplay(desktop.display()));
    const QString window = openCameraWindow(app);
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return video.connections() == 1 && audio.connections() == 1; }, 20000))
        << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return video.received(0).size() > 20000; }, 20000)) << app.output().toStdString();

    // The board lets the sound through, the user has not yet: nothing on the audio socket.
    board.sendJson({{"type", "audio"}, {"cmd", "mute"}, {"action", "disable"}});
    // The board's word is handled long before the program's next keepalives but one.
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(audio.received(0).size(), 0);
    ASSERT_TRUE(app.key(window, QStringLiteral("Tab")));
    ASSERT_TRUE(app.key(window, QStringLiteral("space")));
    ASSERT_TRUE(test::waitUntil([&] { return audio.received(0).size() > 44100; }, 20000)) << app.output().toStdString();

    ASSERT_TRUE(app.key(window, QStringLiteral("Escape")));
    ASSERT_TRUE(test::waitUntil([&] { return count("bye") == 1; }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return video.closed(0) && audio.closed(0); }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return desk.consumers() == 0; }, 10000)) << desk.output().toStdString();
    // The board is told to let its display go right after "bye".
    EXPECT_TRUE(test::waitUntil([&] { return keepDisplays() == std::vector<bool>{true, false}; }, 10000));
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(keepDisplays(), (std::vector<bool>{true, false}));

    // The camera's colour, in every picture from top to bottom, each packet decoded as one picture.
    std::vector<QByteArray> units;
    ASSERT_TRUE(test::FakeStreamListener::splitVideoPackets(video.received(0), units));
    QString why;
    const std::vector<QImage> pictures = test::decodePacketsAsPictures(units, &why);
    ASSERT_FALSE(pictures.empty()) << why.toStdString();
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_EQ(pictures[i].size(), QSize(640, 360));
        for (const int y : {20, 180, 340})
            ASSERT_TRUE(test::nearColour(pictures[i].pixel(320, y), kDeskColour, kColourTolerance))
                << "picture " << i << " at y " << y << ": " << QColor(pictures[i].pixel(320, y)).name().toStdString();
    }
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The shutter: a still sheet; confirming ends the camera cast and the board plays the still, a real JPEG
// served over HTTP; back stops it once and the live camera comes back without a new request.
TEST_F(EndToEndCameraX11, AConfirmedStillIsPlayedOnTheBoardUntilBack)
{
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), kDeskColour);
    ASSERT_TRUE(desk.start());
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    const QString window = openCameraWindow(app);
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return peer && peer->frames() > 5; }, 30000)) << app.output().toStdString();

    // The shutter is third in the reading order: camera, microphone, shutter.
    for (const char* key : {"Tab", "Tab", "space"})
        ASSERT_TRUE(app.key(window, QString::fromLatin1(key)));
    ASSERT_TRUE(app.waitForOutput("[CameraStill] wrote ", 20000)) << app.output().toStdString();
    const QString sheet = app.waitForSheet(window);
    ASSERT_FALSE(sheet.isEmpty()) << app.output().toStdString();
    app.screenshotOfScreen(QStringLiteral("camera-still-sheet.png"));
    ASSERT_TRUE(app.key(sheet, QStringLiteral("Return")));
    ASSERT_TRUE(test::waitUntil([&] { return count("bye") == 1; }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return count("playMedia") == 1; }, 20000)) << app.output().toStdString();
    const QJsonArray items = board.messages("playMedia").front().value("data").toObject().value("list").toArray();
    ASSERT_EQ(items.size(), 1);
    const QString body = home.path() + QStringLiteral("/fetched");
    EXPECT_EQ(curl(items.at(0).toObject().value("url").toString(), body), 200);
    EXPECT_EQ(QImage(body, "JPEG").size(), QSize(640, 360));
    app.screenshotOfScreen(QStringLiteral("camera-still-view.png"));

    // Each shot is a file of its own, a JPEG as its name says, in the application's data folder.
    const QString still = QRegularExpression(QStringLiteral("\\[CameraStill\\] wrote (\\S+)")).match(QString::fromUtf8(app.output())).captured(1);
    EXPECT_TRUE(still.startsWith(home.path() + QStringLiteral("/"))) << still.toStdString();
    EXPECT_TRUE(still.endsWith(QStringLiteral(".jpg"))) << still.toStdString();
    EXPECT_FALSE(QImage(still, "JPEG").isNull());

    ASSERT_TRUE(app.key(window, QStringLiteral("space"))); // the back button has the keyboard
    ASSERT_TRUE(test::waitUntil([&] { return count("stopMedia") == 1; }, 20000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return count("startCall") == 2; }, 20000)) << app.output().toStdString();
    EXPECT_EQ(count("castRequest"), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return peer && peer->frames() > 5; }, 30000)) << app.output().toStdString();
    ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
    EXPECT_EQ(count("stopMedia"), 1u);
    // Quitting during the cast stops it before the program ends: a camera left capturing outlived it.
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    EXPECT_EQ(app.output().count("[CameraStream] the camera is released"), 2) << app.output().toStdString();
}

} // namespace
} // namespace lc
