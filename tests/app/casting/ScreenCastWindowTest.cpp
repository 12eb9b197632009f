// The screen-cast window against a board on loopback (the real control channel), a fake screen, a
// recording pointer and an in-memory sound server: the moderator's answers, the WebRTC call with a
// second client of the engine, the board's touches, and every way the cast ends.

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "LayoutCheck.h"
#include "RecordingInput.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"

#include "app/casting/ScreenCaptureKitViewController.h"
#include "app/casting/ScreenCaptureTutorialView.h"
#include "app/castkit/AnnotationColorFloatingBar.h"
#include "app/castkit/PaintView.h"
#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/capture/RTCClient.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capture/WebRTCSettings.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/MouseAction.h"
#include "app/channel/ReverseControl.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/ViewController.h"
#include "app/ui/WaitPermissionSheet.h"
#include "app/ui/WindowContent.h"
#include "app/capture/LCScreenCapture.h"
#include "app/capture/RTCScreenCapturer.h"
#include "app/casting/ScreenViewController.h"
#include "FakeMediaServer.h"
#include "app/shell/ApplicationWiring.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/input/WindowStacking.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::waitUntil;

constexpr const char* kUserOutput = "alsa_output.desk";
constexpr const char* kUserInput = "alsa_input.desk";
constexpr const char* kSpeakers = "lumacaster2_speakers";

class ScreenCastWindow : public testing::Test {
public:
    void SetUp() override
    {
        // No sound server here: the call's microphone is a silent test source.
        GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
        // The engine's first start can take seconds on a busy machine: not while the handshake runs.
        GstPeerConnectionFactory::initializeEngine();
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        HomeManger::shared().storage().set(QString::fromLatin1(kStunServerHostKey), QString());
        audio.add(QString::fromLatin1(kUserOutput), QStringLiteral("Desk Speakers"), AudioDirection::output);
        audio.add(QString::fromLatin1(kSpeakers), QStringLiteral("Lumacaster 2 Speakers"), AudioDirection::output);
        audio.add(QString::fromLatin1(kUserInput), QStringLiteral("Desk Microphone"), AudioDirection::input);
        audio.add(QStringLiteral("lumacaster2_speakers_source"), QStringLiteral("Lumacaster 2 Speakers"),
                  AudioDirection::input);
        audio.defaultOutput = QString::fromLatin1(kUserOutput);
        audio.defaultInput = QString::fromLatin1(kUserInput);
        AudioDeviceList::setShared(&audio);
        screens = std::make_shared<FakeScreenSource>(true);
        ScreenRecorder::setSessionSource(screens);
        MouseAction::shared().setInjector(&pointer);
        observer = NotificationCenter::defaultCenter().addObserver(this, {}, [this](const Notification& n) {
            posted.append(n.name);
        });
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
        HomeManger& home = HomeManger::shared();
        home.mirrorContentType = MirrorContentType::screen;
        home.currentMirrorContent = MirrorContent(QStringLiteral("Fake Display"), 1, QImage(1920, 1080, QImage::Format_RGB32));
        home.activeFeature = FeatureCategory::screen;
    }

    void TearDown() override
    {
        delete window.data();
        test::pump(200);
        peer.reset();
        SocketManager::shared().disconnect();
        board.waitForNoClient();
        NotificationCenter::defaultCenter().removeObserver(observer);
        MouseAction::shared().setInjector(nullptr);
        ScreenRecorder::setSessionSource(nullptr);
        AudioDeviceList::setShared(nullptr);
    }

    // What the board does on its own: ready after "startCall" when asked, the call with its peer.
    void onBoardLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = message.value("type").toString();
        if (type == QLatin1String("startCall") && answerReady)
            board.sendJson({{"type", "ready"}});
        else if (type == QLatin1String("offer"))
            heldOffer = message.value("sdp").toString();
        else if (type == QLatin1String("candidate") && peer)
            peer->receiveCandidate(IceCandidate{message.value("candidate").toString(), message.value("label").toInt(),
                                                message.value("id").toString()});
    }

    void makePeer()
    {
        peer = RTCClient::create({}, true, false);
        peer->setDelegate(peerReports);
        peerReports->onAnswer = [this](const QString& sdp) {
            MainQueue::async([this, sdp] { board.sendJson({{"type", "answer"}, {"sdp", sdp}}); });
        };
        peerReports->onCandidate = [this](const IceCandidate& c) {
            MainQueue::async([this, c] {
                board.sendJson({{"type", "candidate"}, {"candidate", c.sdp}, {"id", c.sdpMid}, {"label", c.sdpMLineIndex}});
            });
        };
        peer->startConnection();
    }

    ScreenCaptureKitViewController* open()
    {
        auto* top = new QMainWindow;
        top->setAttribute(Qt::WA_DeleteOnClose);
        ScreenCaptureKitViewController* cast =
            captureSession ? new ScreenViewController : new ScreenCaptureKitViewController;
        top->setCentralWidget(cast);
        top->show();
        window = top;
        controller = cast;
        return cast;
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

    int count(const char* type) const { return static_cast<int>(board.messages(QString::fromLatin1(type)).size()); }
    // Everything the window had still to say has reached the board: a line sent after the work queued on
    // the main thread by now comes after it.
    void untilTheBoardHasHeardAll()
    {
        const int marks = count("testMark");
        MainQueue::async([] { SocketManager::shared().send(QJsonObject{{"type", "testMark"}}); });
        ASSERT_TRUE(waitUntil([&] { return count("testMark") == marks + 1; }));
    }
    bool windowClosed() const { return !window || !window->isVisible(); }

    FakeAudioDeviceList audio;
    std::shared_ptr<FakeScreenSource> screens;
    RecordingInput pointer;
    FakeBoard board{QHostAddress::LocalHost};
    NotificationCenter::Token observer = 0;
    QStringList posted;
    bool answerReady = false;
    // Open the capture-session window instead.
    bool captureSession = false;
    // The program's offer, until the test lets the board's peer answer it.
    QString heldOffer;
    std::shared_ptr<RTCClient> peer;
    std::shared_ptr<test::RecordingDelegate> peerReports = std::make_shared<test::RecordingDelegate>();
    QPointer<QMainWindow> window;
    QPointer<ScreenCaptureKitViewController> controller;
};

TEST_F(ScreenCastWindow, TheModeratorsAnswersOpenOrEndTheCast)
{
    struct Row {
        const char* name;
        std::function<void(ScreenCastWindow&)> act;
        int startCalls;
        bool closed;
        bool stopScreenMirror;
        int cancels;
    };
    const auto endAlert = [](ScreenCastWindow& t) {
        AlertSheet* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (alert = t.shownSheet<AlertSheet>()) != nullptr; }));
        alert->didCancelClick();
    };
    const std::vector<Row> rows{
        {"approve starts the call", [](ScreenCastWindow& t) { t.answer("approve"); }, 1, false, false, 0},
        {"deny tells the home window; its alert ends the cast",
         [&](ScreenCastWindow& t) {
             t.answer("feedback", {{"controllerName", "Ann"}});
             t.answer("deny");
             endAlert(t);
         },
         0, true, true, 0},
        {"forbid shows the limit; its alert ends the cast",
         [&](ScreenCastWindow& t) {
             t.answer("forbid", {{"category", "video"}});
             endAlert(t);
         },
         0, true, false, 0},
        {"cancel in the waiting sheet withdraws the request",
         [](ScreenCastWindow& t) {
             t.answer("feedback", {{"controllerName", "Ann"}});
             WaitPermissionSheet* sheet = nullptr;
             ASSERT_TRUE(waitUntil([&] { return (sheet = t.shownSheet<WaitPermissionSheet>()) != nullptr; }));
             EXPECT_TRUE(sheet->adminNameText()->toPlainText().contains("Ann"));
             sheet->cancelButton()->click();
         },
         0, true, false, 1},
        {"do-not-disturb ends the cast of a client",
         [&](ScreenCastWindow& t) {
             HomeManger::shared().isDoNotDisturbEnable = true;
             NotificationCenter::defaultCenter().post(QStringLiteral("updateDoNotDisturb"));
             endAlert(t);
         },
         0, true, false, 0},
        {"do-not-disturb leaves the moderator's cast alone",
         [](ScreenCastWindow& t) {
             HomeManger::shared().isDoNotDisturbEnable = true;
             HomeManger::shared().isHost = true;
             NotificationCenter::defaultCenter().post(QStringLiteral("updateDoNotDisturb"));
             t.answer("approve");
         },
         1, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HomeManger::shared().isDoNotDisturbEnable = false;
        HomeManger::shared().isHost = false;
        const int requestsBefore = count("castRequest");
        const int startBefore = count("startCall");
        const int linesBefore = board.lines().size();
        posted.clear();
        open();
        ASSERT_TRUE(waitUntil([&] { return count("castRequest") == requestsBefore + 1; }, 20000)) << row.name;
        row.act(*this);
        ASSERT_TRUE(waitUntil([&] { return windowClosed() == row.closed && count("startCall") == startBefore + row.startCalls; }));
        // A withdrawal goes out through the channel's write queue: the board may read it after the close.
        const auto cancelsSent = [&] {
            int cancels = 0;
            for (const QString& line : board.lines().mid(linesBefore))
                cancels += line.contains("\"cancel\"") ? 1 : 0;
            return cancels;
        };
        waitUntil([&] { return cancelsSent() >= row.cancels; });
        test::pump(100);
        EXPECT_EQ(count("startCall"), startBefore + row.startCalls);
        EXPECT_EQ(posted.contains("stopScreenMirror"), row.stopScreenMirror);
        EXPECT_EQ(cancelsSent(), row.cancels);
        EXPECT_EQ(count("bye"), 0) << "no transport, no bye";
        delete window.data();
        test::pump(50);
    }
    EXPECT_EQ(audio.setDefaultCalls, 0) << "a cast that never switched the sound devices leaves them alone";
}

// The moderator's answers hang from the main window, where the cast was asked for, centred under its top
// like every other sheet, not from the top of the overlay that spans the screen; the cast window taking
// its end takes them along.
TEST_F(ScreenCastWindow, TheModeratorsSheetsHangFromTheMainWindow)
{
    // Not the first cast: no tutorial holds the screen.
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), true);
    QMainWindow main;
    main.setObjectName(QStringLiteral("MainWindow"));
    auto* page = new QWidget;
    main.setCentralWidget(page);
    main.setGeometry(140, 120, 426, 656);
    main.show();
    setMainWindow(&main);
    struct Row {
        const char* name;
        QJsonObject answer;
        bool waits;
    };
    const std::vector<Row> rows{
        {"the waiting sheet", {{"action", "feedback"}, {"controllerName", "Ann"}}, true},
        {"the refusal of a full board", {{"action", "forbid"}, {"category", "video"}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int requestsBefore = count("castRequest");
        open();
        ASSERT_TRUE(waitUntil([&] { return count("castRequest") == requestsBefore + 1; }, 20000));
        QJsonObject answer = row.answer;
        answer.insert("type", "castRequest");
        answer.insert("cmd", "response");
        board.sendJson(answer);
        QDialog* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            sheet = row.waits ? static_cast<QDialog*>(shownSheet<WaitPermissionSheet>()) : shownSheet<AlertSheet>();
            return sheet != nullptr;
        }));
        QPointer<QDialog> shown(sheet);
        EXPECT_EQ(sheet->parentWidget(), &main);
        const QPoint top = page->mapToGlobal(QPoint(page->width() / 2, 0));
        EXPECT_EQ(sheet->geometry().top(), top.y());
        EXPECT_LE(std::abs(sheet->geometry().center().x() - top.x()), 1) << sheet->geometry().center().x();
        EXPECT_NE(ViewController::attachedSheet(&main), nullptr);
        delete window.data();
        ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
        // The sheet goes, then the dimming it laid over the main window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(main.findChild<QWidget*>(QStringLiteral("SheetBackdrop")), nullptr);
    }
    setMainWindow(nullptr);
}

TEST_F(ScreenCastWindow, WaitsForThePreviousCastToCloseAndAsksOnce)
{
    HomeManger::shared().needWaitClose = true;
    open();
    test::pump(300);
    EXPECT_EQ(count("castRequest"), 0);
    board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    EXPECT_FALSE(static_cast<bool>(HomeManger::shared().needWaitClose));
    NotificationCenter::defaultCenter().post(QStringLiteral("webRTCColoseTimeout"));
    board.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
    test::pump(300);
    EXPECT_EQ(count("castRequest"), 1);
}

TEST_F(ScreenCastWindow, TheCallCarriesTheScreenTouchesMoveThePointerOnlyWhileItIsUpAndTheEndSaysByeOnce)
{
    answerReady = true;
    makePeer();
    HomeManger::shared().needWaitReady = true;
    ScreenCaptureKitViewController* cast = open();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    answer("approve");
    ASSERT_TRUE(waitUntil([&] { return count("offer") == 1; }, 10000));
    EXPECT_TRUE(board.messages("offer").front().value("sdp").toString().contains("profile-level-id=640c1f"));
    ASSERT_TRUE(cast->screenRecorder());
    EXPECT_EQ(audio.defaultOutput, QString::fromLatin1(kSpeakers));
    // The cast's sound stays off until the board lets it through; the user's own mute is off.
    EXPECT_TRUE(isHostAudioEnabled);
    EXPECT_FALSE(isLocalAudioMuted);

    // Not connected yet: a touch moves nothing.
    board.sendJson({{"type", "hostTouch"}, {"x", 10}, {"y", 10}, {"action", "down"}});
    test::pump(200);
    EXPECT_TRUE(pointer.calls.isEmpty()) << pointer.calls.join(", ").toStdString();
    EXPECT_TRUE(static_cast<bool>(HomeManger::shared().needWaitReady));

    ASSERT_FALSE(heldOffer.isEmpty());
    peer->receiveOffer(heldOffer);
    ASSERT_TRUE(waitUntil([&] { return cast->stage() == ScreenCastStage::connected; }, 20000));
    EXPECT_FALSE(static_cast<bool>(HomeManger::shared().needWaitReady));
    EXPECT_TRUE(isReverseControlActive());
    ASSERT_TRUE(waitUntil([&] { return screens->lastStream() && screens->lastStream()->isStarted(); }));

    board.sendJson({{"type", "hostTouch"}, {"x", 5000}, {"y", 10}, {"action", "down"}});
    test::pump(200);
    EXPECT_TRUE(pointer.calls.isEmpty()) << "outside the cast screen: " << pointer.calls.join(", ").toStdString();
    board.sendJson({{"type", "hostTouch"}, {"x", 30}, {"y", 40}, {"action", "down"}});
    board.sendJson({{"type", "hostTouch"}, {"x", 30}, {"y", 40}, {"action", "up"}});
    ASSERT_TRUE(waitUntil([&] { return !pointer.calls.isEmpty(); })) << "a touch on the cast screen moves the pointer";

    NotificationCenter::defaultCenter().post(QStringLiteral("closeCastView"));
    ASSERT_TRUE(waitUntil([&] { return count("bye") == 1; }));
    untilTheBoardHasHeardAll();
    EXPECT_EQ(count("bye"), 1);
    EXPECT_TRUE(windowClosed());
    EXPECT_FALSE(isReverseControlActive());
    EXPECT_EQ(audio.defaultOutput, QString::fromLatin1(kUserOutput));
    EXPECT_EQ(audio.defaultInput, QString::fromLatin1(kUserInput));
    EXPECT_TRUE(screens->lastStream()->isStopped());
    EXPECT_FALSE(HomeManger::shared().currentMirrorContent.has_value());
    EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);
}

TEST_F(ScreenCastWindow, TheTutorialGoesWithTheFirstClickOnTheBarAndIsNotShownAgain)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), false);
    ScreenCaptureKitViewController* cast = open();
    ASSERT_TRUE(waitUntil([&] { return cast->tutorialView() && cast->tutorialView()->isVisible(); }));
    EXPECT_EQ(cast->barFrame().width(), ScreenViewFloatingBar::kExpandedWidth);
    EXPECT_TRUE(cast->takesPointer());
    test::pump(200);
    QDir().mkpath(QStringLiteral(LC_BINARY_DIR "/test-screenshots"));
    cast->window()->grab().save(QStringLiteral(LC_BINARY_DIR "/test-screenshots/cast-tutorial.png"));
    // A tip under each of the bar's buttons, on the screen.
    for (QLabel* tip : cast->tutorialView()->tips()) {
        EXPECT_TRUE(tip->isVisible()) << tip->objectName().toStdString();
        EXPECT_TRUE(cast->rect().contains(tip->geometry())) << tip->objectName().toStdString();
        EXPECT_GT(tip->geometry().top(), cast->barFrame().bottom()) << tip->objectName().toStdString();
    }
    // The pen and the screenshot only send the tutorial away; no request, no annotation mode.
    cast->floatingBarDidClickScreenshot();
    cast->floatingBarDidClickAnnotation();
    ASSERT_TRUE(waitUntil([&] { return !cast->tutorialView()->isVisible(); }));
    test::pump(100);
    EXPECT_EQ(count("screenshot"), 0);
    EXPECT_FALSE(isAnnotationMode.load());
    EXPECT_EQ(cast->barFrame().width(), ScreenViewFloatingBar::kCollapsedWidth);
    EXPECT_FALSE(cast->takesPointer());
    EXPECT_TRUE(HomeManger::shared().isScreenMirrorTutorial());
}

TEST_F(ScreenCastWindow, TheBarsActionsSendWhatTheyShouldAndKeepTheBarInside)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), true);
    ScreenCaptureKitViewController* cast = open();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    ScreenViewFloatingBar* bar = cast->screenViewFloatingBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(cast->barFrame().width(), ScreenViewFloatingBar::kCollapsedWidth);
    EXPECT_EQ(cast->barFrame().top(), ScreenCaptureKitViewController::kFloatingBarTop);

    // Expanding and collapsing: a board touch on the bar, then one elsewhere.
    const QRect onScreen(cast->mapToGlobal(cast->barFrame().topLeft()), cast->barFrame().size());
    cast->mouseEvent(onScreen.center());
    ASSERT_TRUE(waitUntil([&] { return cast->barFrame().width() == ScreenViewFloatingBar::kExpandedWidth; }));
    EXPECT_TRUE(cast->takesPointer());
    EXPECT_FALSE(bar->isCollapsed());
    cast->mouseEvent(onScreen.bottomRight() + QPoint(300, 300));
    ASSERT_TRUE(waitUntil([&] { return cast->barFrame().width() == ScreenViewFloatingBar::kCollapsedWidth; }));
    EXPECT_FALSE(cast->takesPointer());

    // One screenshot at a time, until the board's answer is saved.
    cast->floatingBarDidClickScreenshot();
    cast->floatingBarDidClickScreenshot();
    ASSERT_TRUE(waitUntil([&] { return count("screenshot") == 1; }));
    test::pump(200);
    EXPECT_EQ(count("screenshot"), 1);
    EXPECT_EQ(board.messages("screenshot").front().value("callbackId").toInt(), 100);
    HomeManger::shared().isSavingScreenshot = false;
    NotificationCenter::defaultCenter().post(QStringLiteral("screenshotSaved"));
    cast->floatingBarDidClickScreenshot();
    ASSERT_TRUE(waitUntil([&] { return count("screenshot") == 2; }));

    // The pen, in the expanded bar: the colour strip replaces the label and the stop and extend
    // buttons; strokes stay after.
    cast->mouseEvent(onScreen.center());
    ASSERT_TRUE(waitUntil([&] { return cast->barFrame().width() == ScreenViewFloatingBar::kExpandedWidth; }));
    cast->floatingBarDidClickAnnotation();
    ASSERT_TRUE(waitUntil([&] { return bar->annotationColorFloatingBar()->isVisible(); }))
        << isAnnotationMode.load() << cast->paintView()->isAnnotation << bar->isVisible() << bar->annotationColorFloatingBar()->isHidden();
    EXPECT_TRUE(bar->stopButton()->isHidden());
    EXPECT_TRUE(cast->paintView()->isAnnotation);
    cast->colorBarDidSelectColor(QColor(0xf6, 0x56, 0x6d));
    QTest::mousePress(cast->paintView(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(cast->paintView(), QPoint(260, 240));
    QTest::mouseRelease(cast->paintView(), Qt::LeftButton, {}, QPoint(260, 240));
    ASSERT_EQ(cast->paintView()->lines().size(), 1);
    EXPECT_EQ(cast->paintView()->lines().front()->color, QColor(0xf6, 0x56, 0x6d));
    cast->floatingBarDidClickAnnotation();
    ASSERT_TRUE(waitUntil([&] { return !bar->annotationColorFloatingBar()->isVisible(); }));
    EXPECT_FALSE(bar->stopButton()->isHidden());
    EXPECT_EQ(cast->paintView()->lines().size(), 1);

    // Clear all asks first; a cancel keeps the strokes, a confirmation clears them.
    cast->colorBarDidSelectClearAll();
    AlertSheet* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = shownSheet<AlertSheet>()) != nullptr; }));
    EXPECT_EQ(question->requestType(), RequestType::clearAnnotation);
    question->didCancelClick();
    test::pump(100);
    EXPECT_EQ(cast->paintView()->lines().size(), 1);
    EXPECT_FALSE(windowClosed());
    cast->colorBarDidSelectClearAll();
    ASSERT_TRUE(waitUntil([&] { return (question = shownSheet<AlertSheet>()) != nullptr; }));
    question->didConfirmClick();
    ASSERT_TRUE(waitUntil([&] { return cast->paintView()->lines().isEmpty(); }));
    EXPECT_FALSE(windowClosed());

    // Dragging keeps the bar inside the window, wide enough for the expanded bar.
    const QSize view = cast->size();
    cast->floatingBarDidDrag(-5000, -5000);
    ASSERT_TRUE(waitUntil([&] { return cast->barFrame().topLeft() == QPoint(0, 0); }));
    cast->floatingBarDidDrag(5000, 5000);
    ASSERT_TRUE(waitUntil([&] {
        return cast->barFrame().top() == view.height() - ScreenViewFloatingBar::kHeight
               && cast->barFrame().left() == view.width() - ScreenViewFloatingBar::kExpandedWidth;
    })) << cast->barFrame().left() << "," << cast->barFrame().top();

    // Stop on a window cast forgets the remembered screen; the window closes without a transport.
    HomeManger& home = HomeManger::shared();
    home.mirrorContentType = MirrorContentType::window;
    home.storage().set(QString::fromLatin1(settings::kIsRememberScreenEnabled), true);
    home.storage().set(QString::fromLatin1(settings::kRememberedDisplayID), 7);
    cast->floatingBarDidClickStop();
    ASSERT_TRUE(waitUntil([&] { return windowClosed(); }));
    EXPECT_EQ(home.storage().boolValue(QString::fromLatin1(settings::kIsRememberScreenEnabled)), false);
    EXPECT_FALSE(home.storage().contains(QString::fromLatin1(settings::kRememberedDisplayID)));
    EXPECT_EQ(home.storage().boolValue(QString::fromLatin1(settings::kIsRememberedScreenExtended)), false);
    EXPECT_EQ(count("bye"), 0);
}

// With the allow list on where the desktop shares screens whole, a whole-screen cast asks the board
// nothing until the user has read that every application will be visible and gone on; declining
// closes the window without a word to the board. A window cast, or a desktop that can leave windows
// out, asks at once.
TEST_F(ScreenCastWindow, AWholeScreenCastTheAllowListCannotFilterWaitsForTheUsersWord)
{
    const ScreenCaptureKitViewController::Environment saved = ScreenCaptureKitViewController::environment();
    wireCasting();
    UserDefaults& storage = HomeManger::shared().storage();
    storage.set(QString::fromLatin1(settings::kAllowBundleIDs), QJsonArray{QStringLiteral("org.example.Paint.desktop")});
    storage.set(QString::fromLatin1(settings::kIsAllowListEnable), true);
    storage.set(QString::fromLatin1(settings::kIsAllowListInitialized), true);
    const QString title = Localization::localized(QStringLiteral("AllowListWholeScreenTitle"));
    const auto warning = [&]() -> AlertSheet* {
        AlertSheet* sheet = shownSheet<AlertSheet>();
        return sheet && sheet->alertTitleText()->toPlainText() == title ? sheet : nullptr;
    };

    struct Row {
        const char* name;
        MirrorContentType content;
        bool canHideWindows;
        bool warns;
        bool goOn;
    };
    const Row rows[] = {
        {"declined", MirrorContentType::screen, false, true, false},
        {"a window", MirrorContentType::window, false, false, true},
        {"filtering desktop", MirrorContentType::screen, true, false, true},
        {"accepted", MirrorContentType::screen, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HomeManger::shared().mirrorContentType = row.content;
        screens->setCanHideWindows(row.canHideWindows);
        const int requests = count("castRequest");
        open();
        if (row.warns) {
            AlertSheet* sheet = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (sheet = warning()) != nullptr; }));
            test::pump(300);
            EXPECT_EQ(count("castRequest"), requests) << "nothing asked before the user's word";
            if (row.goOn)
                sheet->didConfirmClick();
            else
                sheet->didCancelClick();
        }
        if (row.goOn) {
            ASSERT_TRUE(waitUntil([&] { return count("castRequest") == requests + 1; }, 20000));
            EXPECT_FALSE(windowClosed());
            EXPECT_FALSE(warning());
        } else {
            ASSERT_TRUE(waitUntil([&] { return windowClosed(); }));
            test::pump(200);
            EXPECT_EQ(count("castRequest"), requests);
            EXPECT_EQ(count("bye"), 0);
            EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);
        }
        delete window.data();
        test::pump(200);
        HomeManger::shared().activeFeature = FeatureCategory::screen;
        HomeManger::shared().currentMirrorContent =
            MirrorContent(QStringLiteral("Fake Display"), 1, QImage(1920, 1080, QImage::Format_RGB32));
    }
    ScreenCaptureKitViewController::environment() = saved;
}

// Casting to an extended display on a desktop that cannot add one: the user reads why, nothing is
// captured, and the sheet's button ends the cast with one "bye".
TEST_F(ScreenCastWindow, TheExtendedDisplayThatCannotBeMadeSaysWhy)
{
    const QString reason = QStringLiteral("The X server offers no spare output to drive.");
    screens->setVirtualDisplayUnavailable(reason);
    HomeManger::shared().currentMirrorContent =
        MirrorContent(Localization::localized(QStringLiteral("ExtendScreenName")), 0, QImage(64, 36, QImage::Format_RGB32));
    answerReady = true;
    ScreenCaptureKitViewController* cast = open();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    answer("approve");
    AlertSheet* sheet = nullptr;
    const QString title = Localization::localized(QStringLiteral("ExtendScreenUnavailableTitle"));
    ASSERT_TRUE(waitUntil([&] {
        sheet = shownSheet<AlertSheet>();
        return sheet && sheet->alertTitleText()->toPlainText() == title;
    }, 20000));
    EXPECT_EQ(sheet->descriptionText()->toPlainText(), reason);
    EXPECT_FALSE(windowClosed());
    test::pump(300);
    EXPECT_FALSE(windowClosed()) << "the cast waits until the user has read why";
    EXPECT_EQ(screens->virtualDisplayCount(), 0);
    EXPECT_FALSE(screens->lastStream() && screens->lastStream()->isStarted());
    EXPECT_FALSE(cast->screenRecorder() && cast->screenRecorder()->hasVirtualDisplay());
    QDir().mkpath(QStringLiteral(LC_BINARY_DIR "/test-screenshots"));
    sheet->grab().save(QStringLiteral(LC_BINARY_DIR "/test-screenshots/cast-extend-unavailable.png"));
    sheet->didConfirmClick();
    ASSERT_TRUE(waitUntil([&] { return windowClosed(); }));
    ASSERT_TRUE(waitUntil([&] { return count("bye") == 1; }));
    test::pump(300);
    EXPECT_EQ(count("bye"), 1);
    EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);
}

// The overlay over a small screen with its bar collapsed, expanded, and with the colour strip.
TEST_F(ScreenCastWindow, LayoutOfTheOverlayAndItsBar)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), true);
    ScreenCaptureKitViewController* cast = open();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    test::pump(100);
    EXPECT_TRUE(test::goodLayout(cast->window(), QStringLiteral("cast-overlay-collapsed")));
    const QRect onScreen(cast->mapToGlobal(cast->barFrame().topLeft()), cast->barFrame().size());
    cast->mouseEvent(onScreen.center());
    ASSERT_TRUE(waitUntil([&] { return cast->barFrame().width() == ScreenViewFloatingBar::kExpandedWidth; }));
    test::pump(100);
    EXPECT_TRUE(test::goodLayout(cast->window(), QStringLiteral("cast-overlay-expanded")));
    cast->floatingBarDidClickAnnotation();
    ASSERT_TRUE(waitUntil([&] { return cast->screenViewFloatingBar()->annotationColorFloatingBar()->isVisible(); }));
    test::pump(100);
    EXPECT_TRUE(test::goodLayout(cast->window(), QStringLiteral("cast-overlay-annotation")));
}

// What a desktop that places and stacks every window itself (a Wayland compositor) offers, for one
// test.
struct DesktopStacksWindowsItself {
    DesktopStacksWindowsItself()
    {
        WindowStacking::setFloatingControlsForTesting(WindowStacking::FloatingControls::ordinaryWindow);
    }
    ~DesktopStacksWindowsItself() { WindowStacking::setFloatingControlsForTesting(std::nullopt); }
};

// There the bar is an ordinary top-level window: framed, not kept above the others, the bar's size and
// left where the desktop put it. The bar stays expanded, drags and the pen do nothing (there is no
// overlay to draw on), no tutorial stands in the way, and its buttons act at once.
TEST_F(ScreenCastWindow, WhereTheDesktopStacksWindowsItselfTheBarIsAnOrdinaryWindow)
{
    DesktopStacksWindowsItself wayland;
    // The tutorial not seen yet: over an overlay it would be shown and take the first click.
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), false);
    ScreenCaptureKitViewController* cast = open();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    QWidget* top = cast->window();
    ASSERT_TRUE(waitUntil([&] { return top->isVisible(); }));
    EXPECT_TRUE(cast->barInOrdinaryWindow());
    EXPECT_FALSE(top->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(top->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(top->testAttribute(Qt::WA_TranslucentBackground));
    const int margin = ScreenCaptureKitViewController::kOrdinaryWindowMargin;
    EXPECT_EQ(top->size(), QSize(ScreenViewFloatingBar::kExpandedWidth + 2 * margin, ScreenViewFloatingBar::kHeight + 2 * margin));
    const QRect bar(margin, margin, ScreenViewFloatingBar::kExpandedWidth, ScreenViewFloatingBar::kHeight);
    EXPECT_EQ(cast->barFrame(), bar);
    EXPECT_FALSE(cast->tutorialView());

    // The cast screen's own content: where an overlay would cover that screen, the window stays put.
    const QRect placed = top->geometry();
    ASSERT_TRUE(QGuiApplication::primaryScreen());
    HomeManger::shared().currentMirrorContent =
        MirrorContent(QGuiApplication::primaryScreen()->name(), 1, QImage(), std::nullopt, QSize(1920, 1080));
    cast->moveFloatingBarToDisplay();
    test::pump(200);
    EXPECT_EQ(top->geometry(), placed);

    // A touch away from the bar, a drag, the pen: the bar stays as it is.
    const QRect onScreen(cast->mapToGlobal(cast->barFrame().topLeft()), cast->barFrame().size());
    cast->mouseEvent(onScreen.bottomRight() + QPoint(300, 300));
    cast->floatingBarDidDrag(-5000, -5000);
    cast->floatingBarDidClickAnnotation();
    test::pump(300);
    EXPECT_EQ(cast->barFrame(), bar);
    EXPECT_FALSE(cast->screenViewFloatingBar()->isCollapsed());
    EXPECT_FALSE(isAnnotationMode.load());
    EXPECT_FALSE(cast->screenViewFloatingBar()->annotationModeButton()->isEnabled());
    EXPECT_FALSE(cast->screenViewFloatingBar()->annotationColorFloatingBar()->isVisible());

    // The screenshot asks the board at once, and the tutorial stays unseen for an overlay later.
    cast->floatingBarDidClickScreenshot();
    ASSERT_TRUE(waitUntil([&] { return count("screenshot") == 1; }));
    EXPECT_FALSE(HomeManger::shared().isScreenMirrorTutorial());
    cast->floatingBarDidClickStop();
    ASSERT_TRUE(waitUntil([&] { return windowClosed(); }));
}

TEST_F(ScreenCastWindow, LayoutOfTheBarInAnOrdinaryWindow)
{
    DesktopStacksWindowsItself wayland;
    ScreenCaptureKitViewController* cast = open();
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return cast->window()->isVisible() && cast->barInOrdinaryWindow(); }));
    test::pump(100);
    EXPECT_TRUE(test::goodLayout(cast->window(), QStringLiteral("cast-bar-ordinary-window")));
}

// The capture-session window: every way out of a running cast (its stop button, the board's
// "stopCall", a lost connection's "closeCastView", the window closed) says "bye" once, ends the
// capture and gives the user's sound devices back.
TEST_F(ScreenCastWindow, EveryWayOutOfACaptureSessionCastSaysByeOnceAndEndsItsCapture)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), true);
    captureSession = true;
    answerReady = true;
    const std::vector<std::pair<const char*, std::function<void(ScreenCaptureKitViewController&)>>> ways{
        {"the stop button", [](ScreenCaptureKitViewController& c) { c.floatingBarDidClickStop(); }},
        {"the board's stopCall", [](ScreenCaptureKitViewController&) {
             NotificationCenter::defaultCenter().post(QStringLiteral("StopCallUp"));
         }},
        {"closeCastView", [](ScreenCaptureKitViewController&) {
             NotificationCenter::defaultCenter().post(QStringLiteral("closeCastView"));
         }},
        {"the window closed", [](ScreenCaptureKitViewController& c) { c.window()->close(); }},
    };
    int byes = 0;
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        auto* cast = static_cast<ScreenViewController*>(open());
        ASSERT_TRUE(waitUntil([&] { return count("castRequest") == byes + 1; }, 20000));
        EXPECT_EQ(board.messages("castRequest").back().value("castType").toString(), "duplicate");
        answer("approve");
        ASSERT_TRUE(waitUntil([&] { return cast->captureController() != nullptr; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return screens->lastStream() && screens->lastStream()->isStarted(); }));
        EXPECT_EQ(audio.defaultOutput, QString::fromLatin1(kSpeakers));
        // The board is told the size of the cast screen, and the sound stays off until it says so.
        ASSERT_TRUE(waitUntil([&] { return count("client") >= byes + 1; }));
        EXPECT_TRUE(isHostAudioEnabled);
        const std::shared_ptr<FakeCaptureStream> stream = screens->lastStream();
        way(*cast);
        ASSERT_TRUE(waitUntil([&] { return windowClosed() && count("bye") == byes + 1; }, 10000));
        untilTheBoardHasHeardAll();
        ++byes;
        EXPECT_EQ(count("bye"), byes);
        EXPECT_TRUE(stream->isStopped());
        EXPECT_EQ(audio.defaultOutput, QString::fromLatin1(kUserOutput));
        EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);
        delete window.data();
        test::pump(100);
    }
}

// A change of the cast screen's mode during a capture-session cast, on either transport: the board is
// told the screen's size, and the capture starts over on the display as it is now.
TEST_F(ScreenCastWindow, TheCaptureSessionWindowFollowsADisplayThatChangesItsMode)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), true);
    HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
    test::FakeStreamListener video;
    test::FakeStreamListener sound;
    ASSERT_TRUE(video.listen() && sound.listen());
    SocketManager::MediaPorts& ports = SocketManager::shared().mediaPorts;
    const SocketManager::MediaPorts saved = ports;
    ports.video = video.port();
    ports.audio = sound.port();
    captureSession = true;
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "TCP" : "WebRTC");
        answerReady = !tcp;
        screens->setContent(FakeScreenSource::defaultContent());
        // The TCP path casts the cast screen itself only where no extended display can be made.
        screens->setVirtualDisplayUnavailable(tcp ? QStringLiteral("no spare output") : QString());
        const int requests = count("castRequest");
        const size_t streams = screens->streams().size();
        const int resolutionsBefore = count("client");
        auto* cast = static_cast<ScreenViewController*>(open());
        ASSERT_TRUE(waitUntil([&] { return count("castRequest") == requests + 1; }, 20000));
        answer("approve");
        if (tcp) {
            ASSERT_TRUE(waitUntil([&] { return count("startCall") == requests + 1; }));
            board.sendJson({{"type", "startCallTcp"}, {"result", 0}});
        }
        ASSERT_TRUE(waitUntil([&] { return screens->streams().size() > streams && screens->lastStream()->isStarted(); }, 20000));
        const std::shared_ptr<FakeCaptureStream> before = screens->lastStream();
        EXPECT_EQ(before->filter().contentRect().size(), QSizeF(1920, 1080));
        // Over WebRTC the start of the capture tells the board the screen's size.
        ASSERT_TRUE(waitUntil([&] { return count("client") == resolutionsBefore + (tcp ? 0 : 1); }));
        const int resolutions = count("client");

        // 1920x1080 becomes 1280x800.
        ShareableContent changed = FakeScreenSource::defaultContent();
        changed.displays.front().frame = QRect(0, 0, 1280, 800);
        screens->setContent(changed);
        cast->screenParametersDidChange();
        ASSERT_TRUE(waitUntil([&] { return screens->lastStream() != before && screens->lastStream()->isStarted(); }, 10000));
        EXPECT_TRUE(before->isStopped());
        EXPECT_EQ(screens->lastStream()->filter().contentRect().size(), QSizeF(1280, 800));
        ASSERT_TRUE(waitUntil([&] { return count("client") == resolutions + 1; }));
        const QSize screen = cast->castScreen()->geometry().size();
        EXPECT_EQ(board.messages("client").back().value("screenWidth").toInt(), screen.width());
        EXPECT_EQ(board.messages("client").back().value("screenHeight").toInt(), screen.height());
        test::pump(300);
        EXPECT_EQ(count("client"), resolutions + 1) << "the board is told once";
        delete window.data();
        test::pump(200);
    }
    ports = saved;
}

// The board's "startCallTcp": the capture-session window streams length-framed H.264 to the video
// socket; other "result" values do nothing; the end closes both sockets with one "bye". A board that
// stops reading never holds the window: its stop still ends the cast at once.
TEST_F(ScreenCastWindow, TheTcpPathStreamsToTheBoardsSocketsAndABoardThatStopsReadingHoldsNothing)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsScreenMirrorTutorial), true);
    HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
    captureSession = true;
    test::FakeStreamListener video;
    test::FakeStreamListener sound;
    ASSERT_TRUE(video.listen() && sound.listen());
    SocketManager::MediaPorts& ports = SocketManager::shared().mediaPorts;
    const SocketManager::MediaPorts saved = ports;
    ports.video = video.port();
    ports.audio = sound.port();
    auto* cast = static_cast<ScreenViewController*>(open());
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 1; }, 20000));
    // Before the approval the board cannot start anything.
    board.sendJson({{"type", "startCallTcp"}, {"result", 0}});
    test::pump(300);
    EXPECT_FALSE(cast->tcpScreenCapture().isRunning());
    answer("approve");
    ASSERT_TRUE(waitUntil([&] { return count("startCall") == 1; }));
    for (const QJsonValue& result : {QJsonValue(1), QJsonValue(QStringLiteral("0")), QJsonValue()})
        board.sendJson({{"type", "startCallTcp"}, {"result", result}});
    test::pump(300);
    EXPECT_FALSE(cast->tcpScreenCapture().isRunning());
    // The home page waits from before the start (set here, before the window's one-second timer runs,
    // however long the stream below takes to arrive).
    HomeManger::shared().needWaitReady = true;
    board.sendJson({{"type", "startCallTcp"}, {"result", 0}});
    ASSERT_TRUE(waitUntil([&] { return video.connections() == 1 && sound.connections() == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return video.received(0).size() > 2000; }, 20000));
    // The first packet: its length, little-endian, then the unit with the parameter sets.
    const QByteArray stream = video.received(0);
    const qint32 length = qFromLittleEndian<qint32>(stream.constData());
    ASSERT_GT(length, 8);
    ASSERT_LE(length + 4, stream.size());
    EXPECT_TRUE(stream.mid(4, length).startsWith(QByteArray("\x00\x00\x00\x01\x67", 5)));
    // The wait of the home page ends a second after the start.
    ASSERT_TRUE(waitUntil([&] { return !HomeManger::shared().needWaitReady; }, 5000));
    // The board ends the streams mid-cast: capturing and encoding stop, the window stays, and its end
    // still says "bye" once.
    const std::shared_ptr<FakeCaptureStream> capture = screens->lastStream();
    video.closeAll();
    sound.closeAll();
    ASSERT_TRUE(waitUntil([&] { return !cast->tcpScreenCapture().isRunning(); }, 10000));
    EXPECT_TRUE(capture->isStopped());
    EXPECT_FALSE(windowClosed());
    EXPECT_EQ(count("bye"), 0);
    cast->floatingBarDidClickStop();
    ASSERT_TRUE(waitUntil([&] { return count("bye") == 1 && video.closed(0) && sound.closed(0); }, 10000));
    untilTheBoardHasHeardAll();
    EXPECT_EQ(count("bye"), 1);
    delete window.data();
    test::pump(100);

    // A board that accepts the video connection and never reads it.
    QTcpServer stuck;
    ASSERT_TRUE(stuck.listen(QHostAddress::LocalHost));
    ports.video = stuck.serverPort();
    cast = static_cast<ScreenViewController*>(open());
    ASSERT_TRUE(waitUntil([&] { return count("castRequest") == 2; }, 20000));
    answer("approve");
    ASSERT_TRUE(waitUntil([&] { return count("startCall") == 2; }));
    board.sendJson({{"type", "startCallTcp"}, {"result", 0}});
    ASSERT_TRUE(waitUntil([&] { return stuck.hasPendingConnections(); }, 10000));
    // Long enough for the socket's buffers to fill; the main thread keeps running its work meanwhile.
    test::pump(3000);
    bool ran = false;
    MainQueue::async([&] { ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran; }));
    cast->floatingBarDidClickStop();
    ASSERT_TRUE(waitUntil([&] { return windowClosed() && count("bye") == 2; }, 10000));
    ports = saved;
}

} // namespace
} // namespace lc
