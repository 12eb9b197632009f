// The shipped executable casts videos to a board on loopback: the Videos category opens the file panel,
// the chosen files are served by the program's own web server (fetched here with curl, as the board
// would), the moderator approves, the arrows step through the selection, and closing the window tells
// the board "stopMedia" once and takes the files off the server. Twice in a row, with one profile.

#include "FakeBoard.h"
#include "MediaTestUtil.h"
#include "PairedApplication.h"
#include "TestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;

// The Videos category's button on the home page, below the menu bar and the toolbar.
const QPoint kVideoButton{213, 508};
const QPoint kPhotoButton{88, 508};
// The file button at the left of a cast window's toolbar.
const QPoint kFileButton{26, 22};

// What curl gets for `url`: the status, and the body in `bodyFile`.
int curl(const QString& url, const QString& bodyFile, const QStringList& extra = {})
{
    QProcess process;
    process.start(QStringLiteral("curl"), QStringList{"-s", "-o", bodyFile, "-w", "%{http_code}"} << extra << url);
    test::waitForProcess(process, 30000);
    return process.readAllStandardOutput().toInt();
}

class EndToEndMediaX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        if (!desktop.start())
            GTEST_SKIP() << "no private desktop (Xvfb and openbox)";
        board.script().askPassword = false;
        board.script().onLine = [this](const QString& line) {
            const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
            if (message.value("type").toString() == QLatin1String("castRequest"))
                board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "feedback"},
                                {"controllerName", "Moderator Ann"}});
        };
        ASSERT_TRUE(board.listen());
        ASSERT_TRUE(files.isValid());
        for (const char* name : {"clip1.mp4", "clip2.mp4"})
            ASSERT_TRUE(test::ffmpeg({"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=25",
                                      "-c:v", "libx264", "-pix_fmt", "yuv420p", files.filePath(QLatin1String(name))}));
    }

    // The media server listens on a port the system chooses, so that tests can run side by side.
    RealApplication::Launch launch() const
    {
        return RealApplication::Launch()
            .withSettings(PairedApplication::settings(board, {{"mediaServerPort", 0}, {"isScreenMirrorTutorial", true}}))
            .onDisplay(desktop.display());
    }

    // Opens the file panel with `button` and picks `names` of the test's folder: typed as whole paths, so
    // that the panel's own folder does not matter.
    void pick(RealApplication& app, const QString& window, QPoint button, const QString& panelTitle, const QStringList& names)
    {
        ASSERT_TRUE(app.click(window, button));
        const QString panel = app.waitForWindow(panelTitle);
        ASSERT_FALSE(panel.isEmpty()) << app.output().toStdString();
        QStringList paths;
        for (const QString& name : names)
            paths << QLatin1Char('"') + files.filePath(name) + QLatin1Char('"');
        ASSERT_TRUE(app.type(panel, paths.join(QLatin1Char(' '))));
        ASSERT_TRUE(app.key(panel, QStringLiteral("Return")));
    }

    int count(const char* type) const { return static_cast<int>(board.messages(QString::fromLatin1(type)).size()); }
    std::vector<QJsonObject> lists() const
    {
        std::vector<QJsonObject> found;
        for (const QJsonObject& message : board.messages(QStringLiteral("playMedia")))
            if (message.contains("data"))
                found.push_back(message);
        return found;
    }

    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress::LocalHost};
    QTemporaryDir files;
};

TEST_F(EndToEndMediaX11, TwiceTheVideosCategoryCastsTheChosenFilesUntilTheWindowCloses)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The file panel: both files.
        ASSERT_NO_FATAL_FAILURE(pick(app, window, kVideoButton, QStringLiteral("Choose a video file"), {"clip1.mp4", "clip2.mp4"}));

        ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == round; }, 20000)) << app.output().toStdString();
        const QJsonObject request = board.messages("castRequest").back();
        EXPECT_EQ(request.value("category").toString(), "video");
        // The preview picture comes from the program's server, as JPEG.
        const QString previewFile = files.filePath(QStringLiteral("preview.jpg"));
        EXPECT_EQ(curl(request.value("url").toString(), previewFile), 200);
        EXPECT_FALSE(QImage(previewFile, "JPEG").isNull());

        const QString cast = app.waitForWindow(QStringLiteral("clip1.mp4 (1 / 2)"));
        ASSERT_FALSE(cast.isEmpty()) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("the waiting sheet names Moderator Ann")) << app.output().toStdString();
        if (round == 1)
            app.screenshotOfScreen(QStringLiteral("media-cast-waiting.png"));
        board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        ASSERT_TRUE(test::waitUntil([&] { return static_cast<int>(lists().size()) == round; }, 20000))
            << app.output().toStdString();
        const QJsonArray items = lists().back().value("data").toObject().value("list").toArray();
        ASSERT_EQ(items.size(), 2);

        // The board fetches the first file: whole, and a range of it, byte for byte.
        const QString url = items.at(0).toObject().value("url").toString();
        EXPECT_TRUE(QUrl(url).path().startsWith("/videos/")) << url.toStdString();
        const QString whole = files.filePath(QStringLiteral("whole.mp4"));
        const QString part = files.filePath(QStringLiteral("part.bin"));
        EXPECT_EQ(curl(url, whole), 200);
        EXPECT_EQ(test::readFile(whole), test::readFile(files.filePath(QStringLiteral("clip1.mp4"))));
        EXPECT_EQ(curl(url, part, {"-H", "Range: bytes=100-1123"}), 206);
        EXPECT_EQ(test::readFile(part), test::readFile(files.filePath(QStringLiteral("clip1.mp4"))).mid(100, 1024));

        // The board plays; the arrow key steps to the second file and tells the board its index.
        board.sendJson({{"type", "mediaPlaybackStatus"}, {"status", "play"}, {"timeMs", 1000}, {"duration", 2000}});
        const int indexesBefore = count("playMedia");
        ASSERT_TRUE(app.key(cast, QStringLiteral("Right")));
        ASSERT_TRUE(test::waitUntil([&] { return count("playMedia") == indexesBefore + 1; }, 20000));
        EXPECT_EQ(board.messages("playMedia").back().value("index").toInt(), 1);
        ASSERT_TRUE(test::waitUntil([&] { return !app.window(QStringLiteral("clip2.mp4 (2 / 2)")).isEmpty(); }, 20000));
        if (round == 1)
            app.screenshotOfScreen(QStringLiteral("media-cast-window.png"));

        // Escape closes the window: one "stopMedia", and the board can fetch nothing more.
        const int stops = count("stopMedia");
        ASSERT_TRUE(app.key(app.window(QStringLiteral("clip2.mp4 (2 / 2)")), QStringLiteral("Escape")));
        ASSERT_TRUE(test::waitUntil([&] { return count("stopMedia") == stops + 1; }, 20000)) << app.output().toStdString();
        // Nothing more comes than the one "stopMedia": the program's next keepalives come after all it wrote.
        ASSERT_TRUE(board.waitForKeepalives()) << app.output().toStdString();
        EXPECT_EQ(count("stopMedia"), stops + 1);
        EXPECT_EQ(curl(url, whole), 404);
        EXPECT_TRUE(app.window(QStringLiteral("clip2.mp4 (2 / 2)")).isEmpty());
    }
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// Picking files again with the cast window's file button, portrait phone videos among them (with and
// without a display matrix, odd sizes too): each pick stops the board's playback and sends the new list
// with a thumbnail per file, and the program stays whole under the checking allocator, which stops it at
// the first write past a block.
TEST_F(EndToEndMediaX11, PickingPortraitAndLandscapeVideosAgainWhileCasting)
{
    const std::pair<const char*, QStringList> clips[] = {
        {"portrait.mp4", {"-vf", "scale=360:640"}},
        {"stored.mp4", {"-vf", "scale=640:360"}},
        {"landscape.mp4", {"-vf", "scale=640:360"}},
        {"odd.mp4", {"-vf", "scale=361:203,format=yuv444p"}},
    };
    for (const auto& [name, shape] : clips)
        ASSERT_TRUE(test::ffmpeg(QStringList{"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=320x180:rate=25"}
                                 + shape + QStringList{"-c:v", "libx264", files.filePath(QLatin1String(name))}))
            << name;
    // A phone's portrait video: stored wide, turned by its display matrix (written when the stream is copied).
    ASSERT_TRUE(test::ffmpeg({"-loglevel", "error", "-i", files.filePath(QStringLiteral("stored.mp4")), "-c", "copy",
                              "-metadata:s:v:0", "rotate=90", files.filePath(QStringLiteral("portrait-matrix.mp4"))}));
    RealApplication::Launch withChecks = launch();
    const QString checkingAllocator = QStringLiteral("/lib/x86_64-linux-gnu/libc_malloc_debug.so.0");
    if (QFile::exists(checkingAllocator))
        withChecks.withVariable(QStringLiteral("LD_PRELOAD"), checkingAllocator).withVariable(QStringLiteral("MALLOC_CHECK_"), "3");
    QTemporaryDir home;
    PairedApplication app(home.path(), board, withChecks);
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(pick(app, window, kVideoButton, QStringLiteral("Choose a video file"), {"clip1.mp4"}));
    ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == 1; }, 20000)) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return lists().size() == 1; }, 20000)) << app.output().toStdString();

    const std::vector<QStringList> picks{{"portrait.mp4"},
                                         {"portrait-matrix.mp4", "landscape.mp4"},
                                         {"landscape.mp4", "odd.mp4", "portrait.mp4"},
                                         {"portrait-matrix.mp4"}};
    QString title = QStringLiteral("clip1.mp4 (1 / 1)");
    for (const QStringList& names : picks) {
        SCOPED_TRACE(names.join(' ').toStdString());
        QString cast;
        ASSERT_TRUE(test::waitUntil([&] { return !(cast = app.window(title)).isEmpty(); }, 20000)) << app.output().toStdString();
        const std::size_t before = lists().size();
        ASSERT_NO_FATAL_FAILURE(pick(app, cast, kFileButton, QStringLiteral("Choose a video file"), names));
        ASSERT_TRUE(test::waitUntil([&] { return lists().size() == before + 1; }, 20000)) << app.output().toStdString();
        const QJsonArray items = lists().back().value("data").toObject().value("list").toArray();
        ASSERT_EQ(items.size(), names.size());
        title = QStringLiteral("%1 (1 / %2)").arg(names.first()).arg(items.size());
        for (const QJsonValue& item : items) {
            const QString thumbnail = files.filePath(QStringLiteral("thumbnail.jpg"));
            EXPECT_EQ(curl(item.toObject().value("thumbnail").toString(), thumbnail), 200);
            EXPECT_EQ(QImage(thumbnail, "JPEG").size(), QSize(100, 100));
        }
    }
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The board drops the connection in the middle of a cast: the window closes by itself, the board's
// files are no longer served, and the program goes on.
TEST_F(EndToEndMediaX11, ALostBoardEndsTheCastAndTheServedFiles)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(pick(app, window, kVideoButton, QStringLiteral("Choose a video file"), {"clip1.mp4"}));
    ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == 1; }, 20000)) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return lists().size() == 1; }, 20000));
    const QString url = lists().back().value("data").toObject().value("list").toArray().at(0).toObject().value("url").toString();
    const QString body = files.filePath(QStringLiteral("body"));
    EXPECT_EQ(curl(url, body), 200);

    board.stopListening();
    board.abortClient();
    ASSERT_TRUE(test::waitUntil([&] { return app.window(QStringLiteral("clip1.mp4 (1 / 1)")).isEmpty(); }, 30000))
        << app.output().toStdString();
    EXPECT_NE(curl(url, body), 200);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The board drops the connection in the middle of a cast of two videos and the program reconnects by
// itself: the same list is asked for and cast again, with its preview, and the board can fetch the files.
TEST_F(EndToEndMediaX11, AfterALostSessionTheReconnectionCastsTheSameVideosAgain)
{
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(pick(app, window, kVideoButton, QStringLiteral("Choose a video file"), {"clip1.mp4", "clip2.mp4"}));
    ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == 1; }, 20000)) << app.output().toStdString();
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return lists().size() == 1; }, 20000));
    const QJsonArray before = lists().back().value("data").toObject().value("list").toArray();
    ASSERT_EQ(before.size(), 2);

    const int accepted = board.connectionsAccepted();
    board.abortClient();
    ASSERT_TRUE(test::waitUntil([&] { return board.connectionsAccepted() > accepted; }, 60000)) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == 2; }, 30000)) << app.output().toStdString();
    const QJsonObject request = board.messages("castRequest").back();
    EXPECT_EQ(request.value("category").toString(), "video");
    const QString previewFile = files.filePath(QStringLiteral("preview.jpg"));
    EXPECT_EQ(curl(request.value("url").toString(), previewFile), 200) << QJsonDocument(request).toJson().toStdString();
    EXPECT_FALSE(QImage(previewFile, "JPEG").isNull());

    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return lists().size() == 2; }, 20000)) << app.output().toStdString();
    const QJsonObject list = lists().back().value("data").toObject();
    const QJsonArray after = list.value("list").toArray();
    ASSERT_EQ(after.size(), 2) << QJsonDocument(list).toJson().toStdString();
    const QString whole = files.filePath(QStringLiteral("whole.mp4"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(after.at(i).toObject().value("url"), before.at(i).toObject().value("url"));
        EXPECT_EQ(curl(after.at(i).toObject().value("url").toString(), whole), 200);
        EXPECT_EQ(test::readFile(whole), test::readFile(files.filePath(QStringLiteral("clip%1.mp4").arg(i + 1))));
    }
    EXPECT_FALSE(app.window(QStringLiteral("clip1.mp4 (1 / 2)")).isEmpty());
    app.screenshotOfScreen(QStringLiteral("media-cast-after-reconnection.png"));
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// Pictures the same way: the board gets them as JPEG whatever their own format, the board's index change
// moves the window, and the board's "closeCastView" (here: the session's end by the board) closes it.
TEST_F(EndToEndMediaX11, ThePhotosCategoryCastsPicturesAsJpeg)
{
    for (const char* name : {"one.png", "two.png"}) {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(files.filePath(QLatin1String(name))));
    }
    QTemporaryDir home;
    PairedApplication app(home.path(), board, launch());
    const QString window = app.pairedMainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(pick(app, window, kPhotoButton, QStringLiteral("Choose an image file"), {"one.png", "two.png"}));
    ASSERT_TRUE(test::waitUntil([&] { return count("castRequest") == 1; }, 20000)) << app.output().toStdString();
    EXPECT_EQ(board.messages("castRequest").back().value("category").toString(), "image");
    board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
    ASSERT_TRUE(test::waitUntil([&] { return lists().size() == 1; }, 20000)) << app.output().toStdString();
    const QJsonArray items = lists().back().value("data").toObject().value("list").toArray();
    ASSERT_EQ(items.size(), 2);
    const QString url = items.at(1).toObject().value("url").toString();
    EXPECT_TRUE(url.endsWith(".png")) << url.toStdString();
    const QString body = files.filePath(QStringLiteral("fetched"));
    EXPECT_EQ(curl(url, body), 200);
    const QImage fetched(body, "JPEG");
    EXPECT_EQ(fetched.size(), QSize(120, 80));

    board.sendJson({{"type", "playMedia"}, {"mediaType", "image"}, {"index", 1}});
    ASSERT_TRUE(test::waitUntil([&] { return !app.window(QStringLiteral("two.png (2 / 2)")).isEmpty(); }, 20000))
        << app.output().toStdString();
    app.screenshotOfScreen(QStringLiteral("media-image-window.png"));
    const int stops = count("stopMedia");
    board.sendJson({{"type", "stopCall"}, {"direction", "up"}});
    ASSERT_TRUE(test::waitUntil([&] { return app.window(QStringLiteral("two.png (2 / 2)")).isEmpty(); }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return count("stopMedia") == stops + 1; }, 20000));
    EXPECT_EQ(curl(url, body), 404);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

} // namespace
} // namespace lc
