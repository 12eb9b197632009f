// The board's screen over WebRTC: a second client of the engine plays the board, offers its screen (a
// red test picture) over the control channel, and the board view's player answers, exchanges candidates
// and shows the picture, which the virtual camera gets too; the board's "webrtc" close asks for the stream
// again, and closing says "bye" and stops the camera's poll.

#include "BoardViewFixture.h"
#include "WebRTCTestPeers.h"

#include "app/boardview/IFPViewController.h"
#include "app/boardview/RTCPlayer.h"
#include "app/capture/WebRTCSettings.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"

#include <QJsonDocument>
#include <QMainWindow>
#include <QPointer>

#include <cstring>
#include <mutex>
#include <vector>

namespace lc {
namespace {

using test::waitUntil;

class RTCPlayerSession : public test::BoardSession {
protected:
    void SetUp() override
    {
        saved = RTCPlayer::virtualCamera();
        RTCPlayer::virtualCamera() = {
            .start = [this] { ++cameraStarts; },
            .stopPolling = [this] { ++cameraStops; },
            .send =
                [this](const PixelBuffer& picture) {
                    std::lock_guard lock(cameraMutex);
                    cameraPictures.push_back(picture);
                },
        };
        GstPeerConnectionFactory::initializeEngine();
        BoardSession::SetUp();
        HomeManger::shared().storage().set(QString::fromLatin1(kStunServerHostKey), QString());
        HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsSyncTutorial), true);
        hostInfo.insert("synchronizationMode", "webrtc");
        board.script().onLine = [this](const QString& line) { onBoardLine(line); };
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_TRUE(isWebRTCSynchronization);
    }
    void TearDown() override
    {
        delete window.data();
        pump.reset();
        if (peer)
            peer->disconnect();
        test::pump(200);
        BoardSession::TearDown();
        RTCPlayer::virtualCamera() = saved;
    }

    std::size_t picturesForTheCamera()
    {
        std::lock_guard lock(cameraMutex);
        return cameraPictures.size();
    }

    // The board's side of the call.
    void offer()
    {
        peer = RTCClient::create({}, true, false);
        peer->setDelegate(reports);
        reports->onOffer = [this](const QString& sdp) {
            MainQueue::async([this, sdp] { board.sendJson({{"type", "offer"}, {"sdp", sdp}}); });
        };
        reports->onCandidate = [this](const IceCandidate& candidate) {
            MainQueue::async([this, candidate] {
                board.sendJson({{"type", "candidate"}, {"candidate", candidate.sdp}, {"id", candidate.sdpMid},
                                {"label", candidate.sdpMLineIndex}});
            });
        };
        peer->startConnection();
        ASSERT_TRUE(reports->videoSource());
        // A red picture: Y 81, U 90, V 240.
        pump = std::make_unique<test::FramePump>(reports->videoSource(), 320, 240, 30, [](PixelBuffer& frame, qint64) {
            for (int plane = 0; plane < 3; ++plane) {
                const int value = plane == 0 ? 81 : plane == 1 ? 90 : 240;
                for (int row = 0; row < frame.planeHeight(plane); ++row)
                    std::memset(frame.mutablePlane(plane) + row * frame.stride(plane), value,
                                static_cast<size_t>(frame.planeWidthBytes(plane)));
            }
        });
        peer->makeOffer();
    }
    void onBoardLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = message.value("type").toString();
        if (!peer)
            return;
        if (type == QLatin1String("answer"))
            peer->receiveAnswer(message.value("sdp").toString());
        else if (type == QLatin1String("candidate"))
            peer->receiveCandidate(IceCandidate{message.value("candidate").toString(), message.value("label").toInt(),
                                                message.value("id").toString()});
    }

    RTCPlayer::VirtualCamera saved;
    int cameraStarts = 0;
    int cameraStops = 0;
    std::mutex cameraMutex;
    std::vector<PixelBuffer> cameraPictures;
    QPointer<QMainWindow> window;
    std::shared_ptr<RTCClient> peer;
    std::shared_ptr<test::RecordingDelegate> reports = std::make_shared<test::RecordingDelegate>();
    std::unique_ptr<test::FramePump> pump;
};

TEST_F(RTCPlayerSession, TheBoardsOfferIsAnsweredAndItsScreenShown)
{
    window = new QMainWindow;
    auto* view = new IFPViewController;
    window->setCentralWidget(view);
    window->resize(1000, 640);
    window->show();
    RTCPlayer* player = view->rtcPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(cameraStarts, 1);
    ASSERT_TRUE(waitUntil([&] { return view->toolbar() != nullptr; }));

    // The previous feature closed on the board: the view asks for the board's stream.
    NotificationCenter::defaultCenter().post(QStringLiteral("ReceiveSocketMessage"), {{"type", "webrtc"}, {"cmd", "close"}});
    ASSERT_EQ(received("startCall", 1).size(), 1u);
    EXPECT_EQ(board.messages("startCall").front(), (QJsonObject{{"type", "startCall"}, {"direction", "down"}}));

    ASSERT_NO_FATAL_FAILURE(offer());
    ASSERT_EQ(received("answer", 1, 20000).size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return player->picturesDrawn() > 5; }, 30000)) << player->picturesDrawn();
    const QImage shown = player->grab().toImage();
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(qRed(centre), 200) << QColor(centre).name().toStdString();
    EXPECT_LT(qGreen(centre), 60) << QColor(centre).name().toStdString();
    EXPECT_LT(qBlue(centre), 60) << QColor(centre).name().toStdString();
    // The picture keeps its 4:3 aspect inside the 16:9 player.
    const QRect frame = player->pictureFrame();
    EXPECT_NEAR(static_cast<double>(frame.width()) / frame.height(), 4.0 / 3.0, 0.02);
    // The virtual camera gets the board's pictures as they are.
    ASSERT_TRUE(waitUntil([&] { return picturesForTheCamera() > 5; }, 10000));
    {
        std::lock_guard lock(cameraMutex);
        const PixelBuffer& picture = cameraPictures.back();
        EXPECT_EQ(picture.width(), 320);
        EXPECT_EQ(picture.height(), 240);
    }

    window->close();
    ASSERT_EQ(received("bye", 1).size(), 1u);
    test::pump(300);
    EXPECT_EQ(board.messages("bye").size(), 1u);
    EXPECT_TRUE(player->isStopped());
    EXPECT_EQ(cameraStops, 1);
}

} // namespace
} // namespace lc
