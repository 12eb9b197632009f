// The screen-cast window against a board on loopback (the real control channel), a fake screen, a
// recording pointer and an in-memory sound server: the moderator's answers, the WebRTC call with a
// second client of the engine, the board's touches, and every way the cast ends.

#include "FakeBoard.h"
#include "RecordingInput.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"

#include "app/casting/ScreenCaptureKitViewController.h"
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
#include "app/ui/WaitPermissionSheet.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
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
        ASSERT_TRUE(board.listen());
        SocketManager& socket = SocketManager::shared();
        socket.setApplicationServices(IncomingServices::applicationDefaults());
        socket.advance(ConnectionEvent::attemptWanted);
        socket.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("Board Sim"));
        ASSERT_TRUE(waitUntil([&] { return socket.isSocketConnected(); }, 10000));
        ASSERT_TRUE(board.waitForClient());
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
        auto* cast = new ScreenCaptureKitViewController;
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
    bool windowClosed() const { return !window || !window->isVisible(); }

    FakeAudioDeviceList audio;
    std::shared_ptr<FakeScreenSource> screens;
    RecordingInput pointer;
    FakeBoard board{QHostAddress::LocalHost};
    NotificationCenter::Token observer = 0;
    QStringList posted;
    bool answerReady = false;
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
        test::pump(100);
        EXPECT_EQ(count("startCall"), startBefore + row.startCalls);
        EXPECT_EQ(posted.contains("stopScreenMirror"), row.stopScreenMirror);
        int cancels = 0;
        for (const QString& line : board.lines().mid(linesBefore))
            cancels += line.contains("\"cancel\"") ? 1 : 0;
        EXPECT_EQ(cancels, row.cancels);
        EXPECT_EQ(count("bye"), 0) << "no transport, no bye";
        delete window.data();
        test::pump(50);
    }
    EXPECT_EQ(audio.setDefaultCalls, 0) << "a cast that never switched the sound devices leaves them alone";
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
    test::pump(500);
    EXPECT_EQ(count("bye"), 1);
    EXPECT_TRUE(windowClosed());
    EXPECT_FALSE(isReverseControlActive());
    EXPECT_EQ(audio.defaultOutput, QString::fromLatin1(kUserOutput));
    EXPECT_EQ(audio.defaultInput, QString::fromLatin1(kUserInput));
    EXPECT_TRUE(screens->lastStream()->isStopped());
    EXPECT_FALSE(HomeManger::shared().currentMirrorContent.has_value());
    EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);
}

} // namespace
} // namespace lc
