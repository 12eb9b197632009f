// The shipped executable shows the board's screen: the Board Screen category opens the board view, which
// greets the board's screen WebSocket and asks for the stream; the board's H.264 (made by ffmpeg) is
// decoded, every picture of it, and shown (a pixel of the board's colour on screen); keys typed in touch
// mode reach the board by name; the board stopping its stream, or the user closing the window, ends it
// all, twice in a row in one run; a third time the board is lost and the window goes with the session.

#include "FakeBoard.h"
#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "PairedApplication.h"
#include "TestUtil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

// The board-screen category's big button on the home page, below the screen button.
const QPoint kBoardScreenButton{213, 309};
const QColor kBoardColour(0xe0, 0x60, 0x20);
constexpr int kTolerance = 30;
const QString kTitle = QStringLiteral("Board Screen");

bool near(QRgb pixel)
{
    return std::abs(qRed(pixel) - kBoardColour.red()) <= kTolerance
           && std::abs(qGreen(pixel) - kBoardColour.green()) <= kTolerance
           && std::abs(qBlue(pixel) - kBoardColour.blue()) <= kTolerance;
}

class BoardViewEndToEndX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        if (!desktop.start())
            GTEST_SKIP() << "no private desktop (Xvfb and openbox)";
        board.script().hostInfoExtras = {{"screenWidth", 1920}, {"screenHeight", 1080}, {"synchronizationMode", "tcp"}};
        ASSERT_TRUE(board.listen());
        ASSERT_TRUE(screen.listen());
        stream = dir.filePath("board.h264");
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:s=1280x720:r=30").arg(kBoardColour.name().mid(1)),
                                  "-frames:v", "60", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline",
                                  "-bf", "0", "-g", "30", "-f", "h264", stream}));
        bool ok = false;
        frames = test::runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=nb_read_frames", "-of", "csv=p=0", stream},
                               &ok)
                     .trimmed()
                     .toInt();
        ASSERT_TRUE(ok);
        ASSERT_EQ(frames, 60);
    }

    QByteArray settings() const { return PairedApplication::settings(board, {{"boardScreenPort", screen.port()}}); }

    int count(const char* type) const { return static_cast<int>(board.messages(QString::fromLatin1(type)).size()); }

    // The board's side: once asked and once the screen socket is up, every picture of the stream.
    void sendStream()
    {
        for (const QByteArray& unit : test::splitAccessUnits(test::readFile(stream)))
            screen.sendBinary(unit);
    }

    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress::LocalHost};
    test::FakeWebSocketPeer screen;
    QTemporaryDir dir;
    QString stream;
    int frames = 0;
};

TEST_F(BoardViewEndToEndX11, TwiceTheBoardsScreenIsShownTouchedAndClosed)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
    const QString main = app.pairedMainWindow();
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    // The moderator lets this computer touch the board.
    board.sendJson({{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"},
                    {"annotatint", true}, {"touch", true}, {"visible", true}});

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(app.click(main, kBoardScreenButton));
        ASSERT_TRUE(test::waitUntil([&] { return count("startCallTcp") >= round && screen.connections() >= round; }, 20000))
            << app.output().toStdString();
        EXPECT_EQ(board.messages("startCallTcp").back(),
                  (QJsonObject{{"type", "startCallTcp"}, {"direction", "down"}, {"codecName", "H264"}}));
        // The greeting comes a second after the socket is up.
        ASSERT_TRUE(test::waitUntil([&] { return screen.texts().size() == round; }, 10000));
        EXPECT_EQ(QJsonDocument::fromJson(screen.texts().back().toUtf8()).object().value("type").toString(),
                  "synchronization");
        const QString view = app.waitForWindow(kTitle);
        ASSERT_FALSE(view.isEmpty()) << app.output().toStdString();
        if (round == 1) {
            // The first time, the tutorial lies over the window; Return dismisses it and leaves the
            // keyboard on the touch button (keys are handled in the order they come).
            app.screenshot(kTitle, QStringLiteral("board-view-tutorial.png"), test::isPainted);
            ASSERT_TRUE(app.key(view, QStringLiteral("Return")));
        }
        sendStream();
        const QImage shown = app.screenshot(kTitle, QStringLiteral("board-view-round%1.png").arg(round), [](const QImage& image) {
            return near(image.pixel(image.width() / 2, image.height() / 2));
        });
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(near(shown.pixel(shown.width() / 2, shown.height() / 2)))
            << QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).name().toStdString();

        if (round == 1) {
            // Touch mode on from the keyboard (the focus is on its button), then a key typed here.
            ASSERT_TRUE(app.key(view, QStringLiteral("space")));
            ASSERT_TRUE(app.waitForOutput("[KeyboardManger] forwarding keys to the board")) << app.output().toStdString();
            ASSERT_TRUE(app.key(view, QStringLiteral("Escape")));
            ASSERT_TRUE(test::waitUntil([&] { return count("keyboard") >= 1; }, 10000)) << app.output().toStdString();
            EXPECT_EQ(board.messages("keyboard").front().value("action").toString(), "VK_ESCAPE")
                << QJsonDocument(board.messages("keyboard").front()).toJson().toStdString();
            // The board stops its stream: the window closes and says so.
            board.sendJson({{"type", "stopCall"}, {"direction", "down"}});
        } else {
            // The user closes the window (the window manager's Alt+F4).
            ASSERT_TRUE(app.key(view, QStringLiteral("alt+F4")));
        }
        ASSERT_TRUE(test::waitUntil([&] { return app.window(kTitle).isEmpty(); }, 20000));
        ASSERT_TRUE(test::waitUntil([&] { return count("stopCallTcp") >= round; }, 10000))
            << board.lines().join(QLatin1Char(10)).toStdString() << app.output().toStdString();
        // Every picture the board sent was decoded, as many as ffprobe counts in the stream.
        QStringList counts;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                static const QRegularExpression decoded(QStringLiteral(R"(\[LCPlayer\] (\d+) pictures decoded)"));
                counts.clear();
                QRegularExpressionMatchIterator matches = decoded.globalMatch(QString::fromUtf8(app.output()));
                while (matches.hasNext())
                    counts << matches.next().captured(1);
                return counts.size() == round;
            },
            10000))
            << app.output().toStdString();
        EXPECT_EQ(counts.back().toInt(), frames);
    }
    // A third time, and the board is lost while its screen shows: the window closes with the session.
    ASSERT_TRUE(app.click(main, kBoardScreenButton));
    ASSERT_TRUE(test::waitUntil([&] { return !app.window(kTitle).isEmpty() && screen.connections() >= 3; }, 20000));
    sendStream();
    board.abortClient();
    board.stopListening();
    ASSERT_TRUE(test::waitUntil([&] { return app.window(kTitle).isEmpty(); }, 30000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[IFPViewController] board view closed") == 3; }, 10000));
    // Nothing was left down on the board, and the program ends cleanly.
    EXPECT_TRUE(board.messages("touch").empty());
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

} // namespace
} // namespace lc
