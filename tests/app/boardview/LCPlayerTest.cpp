// The board's screen over the screen WebSocket: a stream made by ffmpeg, sent by a WebSocket peer as the
// board sends it (one picture a message), decoded and shown; the "synchronization" greeting one second
// after the socket is up; restarts after a socket error, bounded, each asking the board again; and what
// a Windows board's change of picture size reports.

#include "BoardViewFixture.h"
#include "FakeMediaServer.h"
#include "MediaTestUtil.h"

#include "app/boardview/LCPlayer.h"
#include "app/core/SessionIdentifier.h"
#include "platform/foundation/NotificationCenter.h"

#include <QEvent>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace lc {
namespace {

using test::waitUntil;

const QColor kBoardColour(0x20, 0xc0, 0x40);
constexpr int kTolerance = 24;

bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= kTolerance && std::abs(qGreen(pixel) - colour.green()) <= kTolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= kTolerance;
}

// An H.264 stream of one colour as the board would make it: baseline, no B-frames, parameter sets before
// every key frame.
QString makeStream(const QTemporaryDir& dir, const QString& name, const QString& size, int frames,
                   const QColor& colour = kBoardColour)
{
    const QString path = dir.filePath(name);
    const bool made = test::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:s=%2:r=30").arg(colour.name().mid(1), size),
                                    "-frames:v", QString::number(frames), "-pix_fmt", "yuv420p", "-c:v", "libx264",
                                    "-profile:v", "baseline", "-bf", "0", "-g", "15", "-f", "h264", path});
    return made ? path : QString();
}

int ffprobeFrameCount(const QString& path)
{
    bool ok = false;
    const QByteArray out = test::runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path},
                                         &ok);
    return ok ? out.trimmed().toInt() : -1;
}

// Calls `onPaint` when a paint event reaches the widget it watches, before the widget paints.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            onPaint_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPaint_;
};

class LCPlayerSession : public test::BoardSession {
protected:
    void SetUp() override
    {
        BoardSession::SetUp();
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_TRUE(screen.listen());
        SocketManager::shared().mediaPorts.mirrorWebSocket = screen.port();
        player = std::make_unique<LCPlayer>();
        player->resize(640, 360);
        player->show();
    }
    void TearDown() override
    {
        player.reset();
        BoardSession::TearDown();
    }

    test::FakeWebSocketPeer screen;
    std::unique_ptr<LCPlayer> player;
    QTemporaryDir dir;
};

TEST_F(LCPlayerSession, ShowsEveryPictureTheBoardSendsAndDecodesAsManyAsFfprobeCounts)
{
    const QString path = makeStream(dir, "board.h264", "640x360", 45);
    ASSERT_FALSE(path.isEmpty());
    const int expected = ffprobeFrameCount(path);
    ASSERT_EQ(expected, 45);

    player->connectMirrorSocket();
    ASSERT_TRUE(waitUntil([&] { return screen.hasClient(); }));
    // The greeting names this session.
    ASSERT_TRUE(waitUntil([&] { return !screen.texts().isEmpty(); }, 5000));
    EXPECT_EQ(QJsonDocument::fromJson(screen.texts().first().toUtf8()).object(),
              (QJsonObject{{"type", "synchronization"}, {"uid", sessionIdentifier()}}));

    for (const QByteArray& unit : test::splitAccessUnits(test::readFile(path)))
        screen.sendBinary(unit);
    ASSERT_TRUE(waitUntil([&] { return player->decodedFrames() == expected; }, 10000)) << player->decodedFrames();
    test::pump(100);
    EXPECT_EQ(player->decodedFrames(), expected);
    // The picture shown is the decoder's own, not a copy of it.
    EXPECT_TRUE(player->currentPicture().isValid());
    EXPECT_FALSE(player->currentPicture().isContiguous());
    ASSERT_TRUE(waitUntil([&] { return player->picturesDrawn() > 0; }));
    const QImage shown = player->grab().toImage();
    EXPECT_TRUE(near(shown.pixel(shown.width() / 2, shown.height() / 2), kBoardColour))
        << QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).name().toStdString();

    player->stopIFPMirror();
    EXPECT_EQ(received("stopCallTcp", 1).back(), (QJsonObject{{"type", "stopCallTcp"}, {"direction", "down"}}));
    ASSERT_TRUE(waitUntil([&] { return screen.closeCode() == 1000; }));
}

TEST_F(LCPlayerSession, AWindowNotYetOnScreenDrawsItsFirstPictureBeforeTheRestOfABurst)
{
    // The board sends what it has at once: the window that is only now being put on screen draws the
    // first picture without waiting for the whole burst to be decoded, and every picture is still decoded.
    const QString path = makeStream(dir, "board.h264", "640x360", 45);
    ASSERT_FALSE(path.isEmpty());
    player->hide();
    test::pump(50);
    player->connectMirrorSocket();
    ASSERT_TRUE(waitUntil([&] { return screen.hasClient(); }));
    QObject::connect(player.get(), &BoardScreenSurface::firstPictureArrived, player.get(), [this] { player->show(); });
    std::optional<qint64> decodedAtFirstPaint;
    PaintWatch watch([&] {
        if (!decodedAtFirstPaint)
            decodedAtFirstPaint = player->decodedFrames();
    });
    player->installEventFilter(&watch);

    for (const QByteArray& unit : test::splitAccessUnits(test::readFile(path)))
        screen.sendBinary(unit);
    ASSERT_TRUE(waitUntil([&] { return player->decodedFrames() == 45; }, 10000)) << player->decodedFrames();
    ASSERT_TRUE(waitUntil([&] { return player->picturesDrawn() > 0; }));
    ASSERT_TRUE(decodedAtFirstPaint.has_value());
    EXPECT_GE(*decodedAtFirstPaint, 1);
    EXPECT_LT(*decodedAtFirstPaint, 45);
    player->removeEventFilter(&watch);
}

TEST_F(LCPlayerSession, DropsWhatCannotStartAPicture)
{
    const QString path = makeStream(dir, "board.h264", "160x120", 3);
    ASSERT_FALSE(path.isEmpty());
    const std::vector<QByteArray> units = test::splitAccessUnits(test::readFile(path));
    ASSERT_EQ(units.size(), 3u);
    player->connectMirrorSocket();
    ASSERT_TRUE(waitUntil([&] { return screen.hasClient(); }));
    // A picture before any parameter set, a message too short to be one, and text: nothing shown.
    screen.sendBinary(units[1]);
    screen.sendBinary(QByteArray("\x00\x00\x00\x01\x67\x42\x00", 7));
    screen.sendText(QStringLiteral("{\"type\":\"hello\"}"));
    test::pump(300);
    EXPECT_EQ(player->decodedFrames(), 0);
    for (const QByteArray& unit : units)
        screen.sendBinary(unit);
    ASSERT_TRUE(waitUntil([&] { return player->decodedFrames() == 3; }));
}

TEST_F(LCPlayerSession, GreetsTheBoardOneSecondAfterTheSocketIsUp)
{
    test::ManualClockScope clock;
    player->connectMirrorSocket();
    ASSERT_TRUE(waitUntil([&] { return screen.hasClient(); }));
    // The client's side of the handshake is done once the server has it; let its signal arrive.
    test::pump(200);
    clock.clock.advance(Duration(999));
    test::pump(200);
    EXPECT_TRUE(screen.texts().isEmpty());
    clock.clock.advance(Duration(1));
    ASSERT_TRUE(waitUntil([&] { return screen.texts().size() == 1; }));
    EXPECT_TRUE(screen.texts().first().contains(QStringLiteral("\"synchronization\"")));
}

TEST_F(LCPlayerSession, ASocketErrorRestartsTheStreamASecondLaterAndStopsAfterFiveFailures)
{
    test::ManualClockScope clock;
    player->connectMirrorSocket();
    ASSERT_TRUE(waitUntil([&] { return screen.hasClient(); }));
    test::pump(200);
    // The board's side breaks without a close frame.
    screen.abortClient();
    ASSERT_TRUE(waitUntil([&] { return player->isRestartPending(); }));
    EXPECT_EQ(received("stopCallTcp", 1).size(), 1u);
    clock.clock.advance(Duration(999));
    test::pump(100);
    EXPECT_EQ(screen.connections(), 1);
    clock.clock.advance(Duration(1));
    // A new socket, and the board is asked for its stream again.
    ASSERT_TRUE(waitUntil([&] { return screen.connections() == 2; }));
    EXPECT_EQ(received("startCallTcp", 1).back(),
              (QJsonObject{{"type", "startCallTcp"}, {"direction", "down"}, {"codecName", "H264"}}));

    // A board that no longer listens: every attempt fails at once, five restarts in a row, then no more.
    SocketManager::shared().mediaPorts.mirrorWebSocket = 1;
    test::pump(200);
    screen.abortClient();
    for (int attempt = 2; attempt <= LCPlayer::kMaxRestarts; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return player->isRestartPending(); })) << attempt;
        clock.clock.advance(LCPlayer::kRestartDelay);
        ASSERT_TRUE(waitUntil([&] { return board.messages("startCallTcp").size() == static_cast<size_t>(attempt); }));
    }
    ASSERT_TRUE(waitUntil([&] { return player->hasGivenUp(); }));
    EXPECT_FALSE(player->isRestartPending());
    EXPECT_EQ(received("stopCallTcp", 6).size(), 6u);
    EXPECT_EQ(board.messages("startCallTcp").size(), static_cast<size_t>(LCPlayer::kMaxRestarts));
}

TEST_F(LCPlayerSession, TheBoardClosingTheSocketEndsTheStreamWithoutARestart)
{
    test::LogCapture log;
    player->connectMirrorSocket();
    ASSERT_TRUE(waitUntil([&] { return screen.hasClient() && log.contains("[Websocket] is connected"); }));
    screen.closeClient();
    // The player decides on a restart as it hears of the close.
    ASSERT_TRUE(waitUntil([&] { return log.contains("[Websocket] is disconnected"); }));
    EXPECT_FALSE(player->isRestartPending());
    EXPECT_TRUE(board.messages("stopCallTcp").empty());
}

TEST_F(LCPlayerSession, AWindowsBoardReportsEachChangeOfItsPictureSize)
{
    hostBuildModel = QStringLiteral("windows");
    const QString wide = makeStream(dir, "wide.h264", "320x180", 2);
    const QString other = makeStream(dir, "other.h264", "256x160", 1);
    ASSERT_FALSE(wide.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    QList<QVariantMap> reports;
    Observations observations;
    observations.add(QString::fromLatin1(LCPlayer::kHostWindowsResolutionChanged),
                     [&](const Notification& n) { reports.append(n.userInfo); });
    player->connectMirrorSocket();
    ASSERT_TRUE(waitUntil([&] { return screen.hasClient(); }));
    for (const QString& path : {wide, other})
        for (const QByteArray& unit : test::splitAccessUnits(test::readFile(path)))
            screen.sendBinary(unit);
    ASSERT_TRUE(waitUntil([&] { return player->decodedFrames() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    test::pump(100);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().value("width").toDouble(), 256.0);
    EXPECT_EQ(reports.first().value("height").toDouble(), 160.0);
}

} // namespace
} // namespace lc
