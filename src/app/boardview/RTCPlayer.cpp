#include "app/boardview/RTCPlayer.h"

#include "app/capture/PixelBufferRenderer.h"
#include "app/capture/RTCClient.h"
#include "app/capture/WebRTCSettings.h"
#include "app/channel/SocketManager.h"
#include "app/core/CaptureSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>

namespace lc {

namespace {

std::optional<QString> text(const QVariantMap& message, const char* key)
{
    const QVariant value = message.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A JSON integer arrives as a double or a long long; text is not a number here.
std::optional<int> integer(const QVariantMap& message, const char* key)
{
    const QVariant value = message.value(QString::fromLatin1(key));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (number != static_cast<int>(number))
            return std::nullopt;
        return static_cast<int>(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// The client's reports, handed to the player on the main thread; a replaced client's are dropped.
class RTCPlayer::ClientReports : public RTCClientDelegate {
public:
    ClientReports(RTCPlayer* player, RTCClient* client) : player_(player), client_(client) {}

    void rtcClientDidCreateOfferSdp(RTCClient& client, const QString& sdp) override
    {
        send(client, {{"type", "offer"}, {"sdp", sdp}});
    }
    void rtcClientDidCreateAnswerSdp(RTCClient& client, const QString& sdp) override
    {
        send(client, {{"type", "answer"}, {"sdp", sdp}});
    }
    void rtcClientDidCreateLocalStream(RTCClient&, const std::shared_ptr<MediaStream>&) override {}
    void rtcClientDidReceiveRemoteVideoTrack(RTCClient& client, const std::shared_ptr<VideoTrack>& track) override
    {
        onMain(client, [track](RTCPlayer& player) { player.attachRemoteVideoTrack(track); });
    }
    void rtcClientDidReceiveError(RTCClient&, const RtcError& error) override
    {
        LC_LOG_ERROR("[RTCPlayer] RTCClient didReceiveError: {}", error.message.toStdString());
    }
    void rtcClientDidChangeConnectionState(RTCClient&, int) override {}
    void rtcClientDidChangeState(RTCClient&, RTCClientState) override {}
    void rtcClientDidGenerateIceCandidate(RTCClient& client, const IceCandidate& candidate) override
    {
        QJsonObject message{{"type", "candidate"}, {"candidate", candidate.sdp}, {"label", candidate.sdpMLineIndex}};
        message.insert(QStringLiteral("id"), candidate.sdpMid.isNull() ? QJsonValue() : QJsonValue(candidate.sdpMid));
        send(client, message);
    }
    void rtcClientDidCreateVideoSource(RTCClient&, const std::shared_ptr<VideoSource>&) override {}

private:
    void send(RTCClient& client, const QJsonObject& message)
    {
        onMain(client, [message](RTCPlayer& player) { player.sendSignal(message); });
    }
    void onMain(RTCClient& client, std::function<void(RTCPlayer&)> work)
    {
        if (&client != client_)
            return;
        MainQueue::async([player = player_, expected = client_, work = std::move(work)] {
            if (player && player->client_.get() == expected && !player->stopped_)
                work(*player);
        });
    }

    QPointer<RTCPlayer> player_;
    RTCClient* client_;
};

RTCPlayer::VirtualCamera& RTCPlayer::virtualCamera()
{
    static VirtualCamera camera;
    return camera;
}

RTCPlayer::RTCPlayer(QWidget* parent)
    : BoardScreenSurface(parent), gate_(std::make_shared<Gate>()),
      cameraQueue_(std::make_shared<SerialQueue>(QStringLiteral("IFPWebRTCRenderQueue")))
{
    gate_->surface = this;
    setObjectName(QStringLiteral("RTCPlayer"));
    isHostAudioEnabled = true;
    isLocalAudioMuted = true;
    if (virtualCamera().start)
        virtualCamera().start();
}

RTCPlayer::~RTCPlayer()
{
    {
        std::lock_guard lock(gate_->mutex);
        gate_->surface = nullptr;
    }
    if (!stopped_ && client_)
        client_->disconnect();
    if (remoteVideoTrack_ && renderer_)
        remoteVideoTrack_->removeRenderer(renderer_);
}

void RTCPlayer::handle(const QVariantMap& message)
{
    if (stopped_)
        return;
    const std::optional<QString> type = text(message, "type");
    if (!type)
        return;
    if (*type == QLatin1String("offer")) {
        const std::optional<QString> sdp = text(message, "sdp");
        if (!sdp)
            return;
        setupRTCClient();
        client_->receiveOffer(sdp);
    } else if (*type == QLatin1String("answer")) {
        const std::optional<QString> sdp = text(message, "sdp");
        if (sdp && client_)
            client_->receiveAnswer(sdp);
    } else if (*type == QLatin1String("candidate")) {
        const std::optional<QString> id = text(message, "id");
        const std::optional<int> label = integer(message, "label");
        const std::optional<QString> candidate = text(message, "candidate");
        if (id && label && candidate && client_)
            client_->receiveCandidate(IceCandidate{*candidate, *label, *id});
    }
}

void RTCPlayer::setupRTCClient()
{
    if (client_)
        client_->disconnect();
    client_ = RTCClient::create(boardIceServers(), true, false);
    reports_ = std::make_shared<ClientReports>(this, client_.get());
    client_->setDelegate(reports_);
    client_->startConnection();
    client_->applyAudioRule();
}

void RTCPlayer::attachRemoteVideoTrack(const std::shared_ptr<VideoTrack>& track)
{
    if (remoteVideoTrack_ && renderer_)
        remoteVideoTrack_->removeRenderer(renderer_);
    renderer_ = std::make_shared<PixelBufferRenderer>();
    // The engine's thread: present() only keeps the newest picture and wakes the main thread. The gate
    // closes before the player goes, so no picture reaches a player that is gone.
    // The camera's copy of a picture is made on its own queue, one picture at a time: a camera that takes
    // longer than the board sends never holds the engine's thread or piles pictures up.
    renderer_->onFrameReceived = [gate = gate_, queue = cameraQueue_, send = virtualCamera().send](
                                     const PixelBuffer& picture, MediaTime) {
        std::lock_guard lock(gate->mutex);
        if (!gate->surface)
            return;
        gate->surface->present(picture);
        if (send && !gate->cameraBusy.exchange(true))
            queue->async([gate, send, picture] {
                send(picture);
                gate->cameraBusy = false;
            });
    };
    remoteVideoTrack_ = track;
    remoteVideoTrack_->addRenderer(renderer_);
    LC_LOG_INFO("[RTCPlayer] the board's screen track is shown");
}

void RTCPlayer::sendSignal(const QJsonObject& message)
{
    // Answers and candidates only go to a board that is still connected; nothing is queued for later.
    if (SocketManager::shared().isSocketConnected())
        SocketManager::shared().send(message);
}

void RTCPlayer::stopIFPMirror()
{
    if (stopped_)
        return;
    stopped_ = true;
    if (virtualCamera().stopPolling)
        virtualCamera().stopPolling();
    SocketManager::shared().send({{"type", "bye"}});
    if (client_)
        client_->disconnect();
    if (remoteVideoTrack_ && renderer_)
        remoteVideoTrack_->removeRenderer(renderer_);
}

} // namespace lc
