// The media cast windows against a board on loopback (the real control channel) and the real media
// server: the cast request and the moderator's answers, the list and the index the board receives,
// the board's playback reports on the control bar, the user's commands, and both ways out.

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "LayoutCheck.h"
#include "MediaTestUtil.h"
#include "TestUtil.h"

#include "app/channel/IncomingServices.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/media/ImageMediaShareViewController.h"
#include "app/media/MediaControlBar.h"
#include "app/media/VideoMediaShareViewController.h"
#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/WebServer.h"
#include "app/shell/ApplicationWiring.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/WaitPermissionSheet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::waitUntil;

class MediaCastWindow : public testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        wireMediaServer();
        ASSERT_TRUE(WebServer::shared().start(QHostAddress(QHostAddress::LocalHost), 0));
        DlnaMediaManager::shared().removeAllMedia();
        board.script().onLine = [this](const QString& line) { onBoardLine(line); };
        board.script().greetAtOnce = true;
        ASSERT_TRUE(board.listen());
        SocketManager& socket = SocketManager::shared();
        socket.setApplicationServices(IncomingServices::applicationDefaults());
        socket.advance(ConnectionEvent::attemptWanted);
        socket.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("Board Sim"));
        ASSERT_TRUE(waitUntil([&] { return socket.isSocketConnected(); }, 10000));
        ASSERT_TRUE(board.waitForClient());
        ASSERT_TRUE(test::waitForAdmission(socket));
        observer = NotificationCenter::defaultCenter().addObserver(this, {}, [this](const Notification& n) {
            posted.append(n.name);
        });
    }

    void TearDown() override
    {
        delete window.data();
        test::pump(200);
        SocketManager::shared().waitForPlayMediaTransfers();
        SocketManager::shared().disconnect();
        board.waitForNoClient();
        NotificationCenter::defaultCenter().removeObserver(observer);
        DlnaMediaManager::shared().removeAllMedia();
        WebServer::shared().stop();
    }

    void onBoardLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        if (message.value("type").toString() == QLatin1String("castRequest") && feedbackName)
            board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "feedback"},
                            {"controllerName", feedbackName}});
    }

    // One short video (3 s) made before any session starts: ffmpeg takes seconds on a busy machine, and a
    // session whose event loop stands still that long misses its heartbeat.
    static const QString& clip()
    {
        static QTemporaryDir folder;
        static const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        return path;
    }
    static void SetUpTestSuite()
    {
        if (!QFile::exists(clip())) {
            ASSERT_TRUE(test::ffmpeg({"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "testsrc=duration=3:size=160x90:rate=10", "-c:v", "libx264", "-pix_fmt",
                                      "yuv420p", clip()}));
        }
    }

    // `count` files of the kind, registered as the picker does.
    void pick(bool video, int count)
    {
        HomeManger& home = HomeManger::shared();
        QStringList names;
        for (int i = 1; i <= count; ++i) {
            QString path;
            if (video) {
                path = files.filePath(QStringLiteral("clip%1.mp4").arg(i));
                QFile::remove(path);
                ASSERT_TRUE(QFile::copy(clip(), path));
            } else {
                path = files.filePath(QStringLiteral("photo%1.png").arg(i));
                QImage picture(80, 60, QImage::Format_RGB32);
                picture.fill(QColor::fromHsv(i * 40, 200, 200));
                ASSERT_TRUE(picture.save(path));
            }
            names << DlnaMediaManager::shared().addMedia(path, video ? QStringLiteral("video") : QStringLiteral("image"));
        }
        (video ? home.videoListArray : home.imageListArray) = names;
        (video ? home.videoListIndex : home.imageListIndex) = 0;
    }

    template <typename T>
    T* open()
    {
        auto* top = new QMainWindow;
        top->setAttribute(Qt::WA_DeleteOnClose);
        auto* cast = new T;
        top->setCentralWidget(cast);
        top->resize(960, 560);
        top->show();
        window = top;
        return cast;
    }

    // The board acts on what it received: it reports playback, or takes the cast back, once the list has
    // reached it.
    void approveAndWaitForTheList()
    {
        const int before = lists();
        answer("approve");
        ASSERT_TRUE(waitUntil([&] { return lists() == before + 1; }, 10000));
    }

    void answer(const char* action, QJsonObject extra = {})
    {
        QJsonObject message{{"type", "castRequest"}, {"cmd", "response"}, {"action", action}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            message.insert(it.key(), it.value());
        board.sendJson(message);
    }

    template <typename T>
    T* shownSheet()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<T*>(widget); sheet && sheet->isVisible())
                return sheet;
        return nullptr;
    }

    // What the board received since `mark`, by type.
    std::vector<QJsonObject> received(const QString& type) const
    {
        std::vector<QJsonObject> found;
        for (const QString& line : board.lines().mid(mark)) {
            const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
            if (message.value("type").toString() == type)
                found.push_back(message);
        }
        return found;
    }
    int count(const char* type) const { return static_cast<int>(received(QString::fromLatin1(type)).size()); }
    // The play lists (playMedia with a "data" list) and the bare index changes the board received.
    int lists() const
    {
        int n = 0;
        for (const QJsonObject& message : received(QStringLiteral("playMedia")))
            n += message.contains("data") ? 1 : 0;
        return n;
    }
    std::vector<QJsonObject> indexes() const
    {
        std::vector<QJsonObject> found;
        for (const QJsonObject& message : received(QStringLiteral("playMedia")))
            if (!message.contains("data"))
                found.push_back(message);
        return found;
    }
    bool windowClosed() const { return !window || !window->isVisible(); }
    QString title() const { return window ? window->windowTitle() : QString(); }

    QTemporaryDir files;
    FakeBoard board{QHostAddress::LocalHost};
    QPointer<QMainWindow> window;
    NotificationCenter::Token observer = 0;
    QStringList posted;
    const char* feedbackName = "Ann";
    int mark = 0;
};

TEST_F(MediaCastWindow, TheVideoWindowCastsTheSelectionAfterApprovalAndStepsThroughIt)
{
    pick(true, 3);
    auto* cast = open<VideoMediaShareViewController>();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 10000));
    const QJsonObject request = received("castRequest").front();
    EXPECT_EQ(request.value("category").toString(), "video");
    // The preview picture is served by the media server.
    const QString preview = QUrl(request.value("url").toString()).path();
    EXPECT_TRUE(DlnaMediaManager::shared().pictureForRequest(preview).has_value()) << preview.toStdString();
    ASSERT_TRUE(waitUntil([&] { return shownSheet<WaitPermissionSheet>() != nullptr; }));
    EXPECT_TRUE(shownSheet<WaitPermissionSheet>()->adminNameText()->toPlainText().contains("Ann"));
    EXPECT_EQ(lists(), 0);
    answer("approve");
    ASSERT_TRUE(waitUntil([&] { return lists() == 1; }, 10000));
    const QJsonObject list = received("playMedia").back();
    EXPECT_EQ(list.value("mediaType").toString(), "video");
    EXPECT_EQ(list.value("data").toObject().value("list").toArray().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return title() == "clip1.mp4 (1 / 3)"; })) << title().toStdString();
    EXPECT_TRUE(cast->preButton()->icon().isNull());
    EXPECT_FALSE(cast->nextButton()->icon().isNull());
    // An arrow with nowhere to go is not shown at all.
    EXPECT_FALSE(cast->preButton()->isVisibleTo(cast));
    EXPECT_TRUE(cast->nextButton()->isVisibleTo(cast));

    // Previous at the first entry sends nothing; next moves and tells the board the index only.
    cast->preButton()->click();
    cast->nextButton()->click();
    cast->nextButton()->click();
    cast->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return indexes().size() == 2; }));
    test::pump(100);
    ASSERT_EQ(indexes().size(), 2u);
    EXPECT_EQ(indexes().back().value("index").toInt(), 2);
    EXPECT_EQ(HomeManger::shared().lastVideoListIndex, 2);
    ASSERT_TRUE(waitUntil([&] { return title() == "clip3.mp4 (3 / 3)"; })) << title().toStdString();
    EXPECT_TRUE(cast->nextButton()->icon().isNull());
    EXPECT_TRUE(cast->preButton()->isVisibleTo(cast));
    EXPECT_FALSE(cast->nextButton()->isVisibleTo(cast));

    // The board moves to the first entry: the window follows and sends nothing back.
    board.sendJson({{"type", "playMedia"}, {"mediaType", "video"}, {"index", 0}});
    ASSERT_TRUE(waitUntil([&] { return title() == "clip1.mp4 (1 / 3)"; })) << title().toStdString();
    EXPECT_EQ(indexes().size(), 2u);
    // An index outside the list does not break the window: next does nothing, previous brings it back
    // to the last entry.
    board.sendJson({{"type", "playMedia"}, {"mediaType", "video"}, {"index", 7}});
    ASSERT_TRUE(waitUntil([&] { return HomeManger::shared().videoListIndex == 7; }));
    cast->nextButton()->click();
    cast->preButton()->click();
    ASSERT_TRUE(waitUntil([&] { return title() == "clip3.mp4 (3 / 3)"; })) << title().toStdString();
    EXPECT_EQ(indexes().back().value("index").toInt(), 2);

    // A new selection of one video: "stopMedia", then the new list, without another request; no arrow.
    const int stopsBefore = count("stopMedia");
    pick(true, 1);
    NotificationCenter::defaultCenter().post(QStringLiteral("videoDidSelected"));
    ASSERT_TRUE(waitUntil([&] { return lists() == 2; }, 10000));
    EXPECT_EQ(count("stopMedia"), stopsBefore + 1);
    EXPECT_EQ(count("castRequest"), 1);
    ASSERT_TRUE(waitUntil([&] { return title() == "clip1.mp4 (1 / 1)"; })) << title().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !cast->preButton()->isVisibleTo(cast) && !cast->nextButton()->isVisibleTo(cast); }));

    // The user closes the window: one "stopMedia", the served files are gone, the home page is told.
    posted.clear();
    window->close();
    test::pump(200);
    EXPECT_EQ(count("stopMedia"), stopsBefore + 2);
    EXPECT_EQ(DlnaMediaManager::shared().servedCount(), 0);
    EXPECT_FALSE(HomeManger::shared().needWaitReady);
    EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);
    EXPECT_EQ(posted.count("updateFeatureButton"), 1);
}

TEST_F(MediaCastWindow, TheImageWindowClosesOnceOnTheBoardsCloseAndOnTheUsers)
{
    for (const bool byBoard : {true, false}) {
        SCOPED_TRACE(byBoard ? "closeCastView" : "user");
        pick(false, 2);
        auto* cast = open<ImageMediaShareViewController>();
        // Counts start at `mark`: each window asks the board once.
        ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return title() == "photo1.png (1 / 2)"; })) << title().toStdString();
        EXPECT_EQ(received("castRequest").back().value("category").toString(), "image");
        answer("approve");
        ASSERT_TRUE(waitUntil([&] { return lists() >= 1; }, 10000));
        cast->nextButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !indexes().empty() && indexes().back().value("mediaType") == "image"; }));
        const int stops = count("stopMedia");
        HomeManger::shared().needWaitReady = true;
        if (byBoard)
            NotificationCenter::defaultCenter().post(QStringLiteral("closeCastView"));
        else
            window->close();
        ASSERT_TRUE(waitUntil([&] { return windowClosed(); }));
        test::pump(200);
        EXPECT_EQ(count("stopMedia"), stops + 1);
        // Only the user's close clears the wait; the board's close leaves it to whoever closed.
        EXPECT_EQ(static_cast<bool>(HomeManger::shared().needWaitReady), byBoard);
        EXPECT_EQ(DlnaMediaManager::shared().servedCount(), 0);
        mark = static_cast<int>(board.lines().size());
    }
}

// The moderator's answers and the board's reports, each from a fresh window: what the board receives,
// which alert shows, and whether pressing its button closes the window.
TEST_F(MediaCastWindow, ThePermissionFlowFollowsEachSequenceOfAnswers)
{
    struct Row {
        const char* name;
        std::function<void(MediaCastWindow&)> events;
        int lists;
        const char* alertKey; // nullptr: no alert
        bool closed;          // after the alert (if any) is confirmed
        int stops;
        bool boardNamesModerator = true; // the board answers the request with a feedback at once
    };
    auto dnd = [](bool host) {
        HomeManger::shared().isDoNotDisturbEnable = true;
        HomeManger::shared().isHost = host;
        NotificationCenter::defaultCenter().post(QStringLiteral("updateDoNotDisturb"));
    };
    const std::vector<Row> rows{
        {"feedback then approve casts", [](MediaCastWindow& t) { t.answer("approve"); }, 1, nullptr, false, 0},
        {"approve without feedback casts", [](MediaCastWindow& t) { t.answer("approve"); }, 1, nullptr, false, 0, false},
        {"a feedback and an approval in one burst leave no waiting sheet behind",
         [](MediaCastWindow& t) {
             t.answer("feedback", {{"controllerName", "Bo"}});
             t.answer("approve");
             // The list goes out once both answers have been handled; a sheet left behind would stay.
             ASSERT_TRUE(waitUntil([&] { return t.lists() == 1; }, 10000));
             EXPECT_TRUE(waitUntil([&] { return t.shownSheet<WaitPermissionSheet>() == nullptr; }));
         },
         1, nullptr, false, 0, false},
        {"deny", [](MediaCastWindow& t) { t.answer("deny"); }, 0, "CastRequestDenyName", true, 1},
        {"forbid video", [](MediaCastWindow& t) { t.answer("forbid", {{"category", "video"}}); }, 0, "VideoQuantityLimitName", true, 1},
        {"forbid other", [](MediaCastWindow& t) { t.answer("forbid", {{"category", "screen"}}); }, 0, "CastQuantityLimitName", true, 1},
        {"forbid after approval", [](MediaCastWindow& t) { t.approveAndWaitForTheList(); t.answer("forbid", {{"category", ""}}); }, 1, "CastQuantityLimitName", true, 1},
        {"approve after deny is ignored", [](MediaCastWindow& t) { t.answer("deny"); t.answer("approve"); }, 0, "CastRequestDenyName", true, 1},
        {"content failure", [](MediaCastWindow& t) { t.approveAndWaitForTheList(); t.board.sendJson({{"type", "mediaPlaybackError"}, {"errorCode", 3}}); }, 1, "MediaContentFailedName", true, 2},
        {"do-not-disturb for a client", [&](MediaCastWindow&) { dnd(false); }, 0, "DoNotDisturbRequestAlertDescription", true, 1},
        {"do-not-disturb for the moderator", [&](MediaCastWindow& t) { dnd(true); t.answer("approve"); }, 1, nullptr, false, 0},
        {"the board stops playing", [](MediaCastWindow& t) { t.approveAndWaitForTheList(); t.board.sendJson({{"type", "mediaPlaybackStatus"}, {"status", "stop"}, {"timeMs", 0}}); }, 1, nullptr, true, 1},
        {"cancel in the waiting sheet",
         [](MediaCastWindow& t) {
             WaitPermissionSheet* sheet = nullptr;
             ASSERT_TRUE(waitUntil([&] { return (sheet = t.shownSheet<WaitPermissionSheet>()) != nullptr; }));
             sheet->cancelButton()->click();
         },
         0, nullptr, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HomeManger::shared().isDoNotDisturbEnable = false;
        HomeManger::shared().isHost = false;
        feedbackName = row.boardNamesModerator ? "Ann" : nullptr;
        mark = static_cast<int>(board.lines().size());
        pick(true, 1);
        auto* cast = open<VideoMediaShareViewController>();
        ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 10000));
        // One file: no arrow to hover or focus.
        EXPECT_FALSE(cast->preButton()->isVisibleTo(cast));
        EXPECT_FALSE(cast->nextButton()->isVisibleTo(cast));
        if (feedbackName) {
            ASSERT_TRUE(waitUntil([&] { return shownSheet<WaitPermissionSheet>() != nullptr; }));
        }
        row.events(*this);
        if (row.alertKey) {
            AlertSheet* alert = nullptr;
            const QString text = Localization::localized(QString::fromLatin1(row.alertKey));
            ASSERT_TRUE(waitUntil([&] {
                alert = shownSheet<AlertSheet>();
                return alert && alert->descriptionText()->toPlainText() == text;
            })) << (alert ? alert->descriptionText()->toPlainText().toStdString() : "no alert");
            alert->confirmButton()->click();
        }
        if (row.lists > 0) {
            ASSERT_TRUE(waitUntil([&] { return lists() == row.lists; }, 10000));
        }
        if (row.closed) {
            ASSERT_TRUE(waitUntil([&] { return windowClosed(); }));
        } else {
            EXPECT_FALSE(windowClosed());
            window->close();
        }
        // Every way out tells the board once (the content failure also stopped it at once), after what
        // the board received before.
        const int stops = row.closed ? row.stops : 1;
        ASSERT_TRUE(waitUntil([&] { return count("stopMedia") >= stops; }, 10000));
        EXPECT_EQ(count("stopMedia"), stops);
        EXPECT_EQ(lists(), row.lists);
        delete window.data();
    }
}

TEST_F(MediaCastWindow, TheControlBarMirrorsTheBoardAndSteersIt)
{
    pick(true, 2);
    auto* cast = open<VideoMediaShareViewController>();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 10000));
    answer("approve");
    ASSERT_TRUE(waitUntil([&] { return lists() == 1; }, 10000));
    MediaControlBar* bar = cast->controlBar();
    QSlider* slider = bar->slider();
    auto status = [&](const char* s, double timeMs, std::optional<double> duration = std::nullopt) {
        QJsonObject message{{"type", "mediaPlaybackStatus"}, {"status", s}, {"timeMs", timeMs}};
        if (duration)
            message.insert("duration", *duration);
        board.sendJson(message);
    };
    // Until the board reports, the bar shows the file's own length.
    EXPECT_EQ(bar->currentTime()->text(), "00:00:00");
    EXPECT_EQ(bar->durationTime()->text(), "00:00:03");
    EXPECT_EQ(slider->maximum(), 3000);

    // Before the board tells the length it plays, its positions are ignored.
    board.sendJson({{"type", "mediaPlaybackTime"}, {"timeMs", 2500}});
    test::pump(200);
    EXPECT_EQ(bar->currentTime()->text(), "00:00:00");
    // "play" without a length changes the bar not at all.
    status("play", 1000);
    test::pump(200);
    EXPECT_FALSE(bar->playButton()->isChecked());
    EXPECT_FALSE(cast->screenshotButton()->isEnabled());
    status("play", 2000, 3725000);
    ASSERT_TRUE(waitUntil([&] { return bar->durationTime()->text() == "01:02:05"; }));
    EXPECT_TRUE(bar->playButton()->isChecked());
    EXPECT_EQ(bar->currentTime()->text(), "00:00:02");
    board.sendJson({{"type", "mediaPlaybackTime"}, {"timeMs", 61000}});
    ASSERT_TRUE(waitUntil([&] { return bar->currentTime()->text() == "00:01:01"; }));
    EXPECT_EQ(slider->value(), 61000);
    status("pause", 62000);
    ASSERT_TRUE(waitUntil([&] { return !bar->playButton()->isChecked(); }));
    EXPECT_TRUE(cast->screenshotButton()->isEnabled());
    // Unknown statuses, and reports without a position or with one that is no number, change nothing.
    status("rewinding", 1000);
    board.sendJson({{"type", "mediaPlaybackStatus"}, {"status", "play"}});
    board.sendJson({{"type", "mediaPlaybackStatus"}, {"status", "play"}, {"timeMs", "soon"}, {"duration", 9}});
    test::pump(300);
    EXPECT_FALSE(bar->playButton()->isChecked());
    EXPECT_EQ(bar->durationTime()->text(), "01:02:05");

    // Holding the slider pauses the board and keeps its reports off the slider; the release seeks.
    const int pausesBefore = count("pauseMedia");
    slider->setSliderDown(true);
    ASSERT_TRUE(waitUntil([&] { return count("pauseMedia") == pausesBefore + 1; }));
    board.sendJson({{"type", "mediaPlaybackTime"}, {"timeMs", 10000}});
    ASSERT_TRUE(waitUntil([&] { return HomeManger::shared().videoTimeMs == 10000; }));
    test::pump(100);
    EXPECT_NE(slider->value(), 10000);
    slider->setSliderPosition(1234567);
    slider->setSliderDown(false);
    ASSERT_TRUE(waitUntil([&] { return count("seekMedia") == 1; }));
    EXPECT_EQ(received("seekMedia").back().value("timeMs").toInt(), 1234567);
    EXPECT_EQ(bar->currentTime()->text(), "00:20:34");
    EXPECT_EQ(count("resumeMedia"), 0);

    // A click in the groove past the handle seeks a tenth of the video onwards.
    EXPECT_EQ(slider->pageStep(), 372500);
    const QRect groove = slider->rect();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(groove.right() - 2, groove.center().y()));
    ASSERT_TRUE(waitUntil([&] { return count("seekMedia") == 2; }));
    EXPECT_EQ(received("seekMedia").back().value("timeMs").toInt(), 1234567 + 372500);
    EXPECT_EQ(count("pauseMedia"), pausesBefore + 1) << "a click in the groove is no drag";

    // The play button: resume away from 0, "playMedia" with the current index at 0.
    bar->playButton()->click(); // on
    ASSERT_TRUE(waitUntil([&] { return count("resumeMedia") == 1; }));
    bar->playButton()->click(); // off
    ASSERT_TRUE(waitUntil([&] { return count("pauseMedia") == pausesBefore + 2; }));
    status("complete", 0);
    ASSERT_TRUE(waitUntil([&] { return slider->value() == 0; }));
    const size_t indexesBefore = indexes().size();
    bar->playButton()->click();
    ASSERT_TRUE(waitUntil([&] { return indexes().size() == indexesBefore + 1; }));
    EXPECT_EQ(indexes().back().value("index").toInt(), 0);
    EXPECT_EQ(count("resumeMedia"), 1);

    // The next entry shows its own file's length again until the board reports the one it plays.
    cast->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return bar->durationTime()->text() == "00:00:03"; })) << bar->durationTime()->text().toStdString();
    EXPECT_EQ(bar->currentTime()->text(), "00:00:00");
    EXPECT_EQ(slider->maximum(), 3000);
}

TEST_F(MediaCastWindow, LayoutOfTheVideoWindowFitsTheSmallScreen)
{
    pick(true, 2);
    auto* cast = open<VideoMediaShareViewController>();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 10000));
    answer("approve");
    ASSERT_TRUE(waitUntil([&] { return lists() == 1; }, 10000));
    board.sendJson({{"type", "mediaPlaybackStatus"}, {"status", "play"}, {"timeMs", 3000}, {"duration", 3725000}});
    ASSERT_TRUE(waitUntil([&] { return cast->controlBar()->durationTime()->text() == "01:02:05"; }));
    test::pump(200);
    EXPECT_TRUE(test::goodLayout(window, QStringLiteral("media-video-window")));
}

} // namespace
} // namespace lc
