#include "app/casting/CastClientReports.h"

#include "app/capture/RTCClient.h"
#include "app/capture/WebRTCSettings.h"
#include "app/casting/CastMessageFields.h"
#include "app/core/SdpProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace lc {

CastClientReports::CastClientReports(QObject* window, CastCallHost& host, RTCClient* client)
    : window_(window), host_(&host), client_(client)
{
}

void CastClientReports::startCall(QObject* window, CastCallHost& host, std::shared_ptr<RTCClient>& client,
                                  std::shared_ptr<CastClientReports>& reports)
{
    if (client) {
        client->disconnect();
        client.reset();
    }
    client = RTCClient::create(boardIceServers(), true, true);
    if (!client)
        return;
    reports = std::make_shared<CastClientReports>(window, host, client.get());
    client->setDelegate(reports);
    client->startConnection();
    // The microphone goes out only while neither the board nor the user mutes it.
    client->applyAudioRule();
}

QJsonObject CastClientReports::candidateMessage(const IceCandidate& candidate)
{
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("candidate")},
                        {QStringLiteral("candidate"), candidate.sdp},
                        {QStringLiteral("label"), candidate.sdpMLineIndex}};
    message.insert(QStringLiteral("id"), candidate.sdpMid.isNull() ? QJsonValue() : QJsonValue(candidate.sdpMid));
    return message;
}

void CastClientReports::rtcClientDidCreateOfferSdp(RTCClient& client, const QString& sdp)
{
    send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")}, {QStringLiteral("sdp"), fixH264Profile(sdp)}});
}

void CastClientReports::rtcClientDidCreateAnswerSdp(RTCClient& client, const QString& sdp)
{
    send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("answer")}, {QStringLiteral("sdp"), sdp}});
}

void CastClientReports::rtcClientDidReceiveError(RTCClient&, const RtcError& error)
{
    LC_LOG_ERROR("[{}] RTCClient didReceiveError: {}", host_->logTag(), error.message.toStdString());
}

void CastClientReports::rtcClientDidChangeConnectionState(RTCClient& client, int state)
{
    onMain(client, [state](CastCallHost& host) { host.didChangeConnectionState(state); });
}

void CastClientReports::rtcClientDidGenerateIceCandidate(RTCClient& client, const IceCandidate& candidate)
{
    send(client, candidateMessage(candidate));
}

void CastClientReports::rtcClientDidCreateVideoSource(RTCClient& client, const std::shared_ptr<VideoSource>& source)
{
    // Inside RTCClient::startConnection(), on the main thread.
    if (&client == client_ && window_)
        host_->didCreateVideoSource(source);
}

void CastClientReports::send(RTCClient& client, const QJsonObject& message)
{
    onMain(client, [message](CastCallHost& host) { host.sendSignal(message); });
}

void CastClientReports::onMain(RTCClient& client, std::function<void(CastCallHost&)> work)
{
    if (&client != client_)
        return;
    QPointer<QObject> window = window_;
    CastCallHost* host = host_;
    RTCClient* expected = client_;
    MainQueue::async([window, host, expected, work = std::move(work)] {
        if (window && host->currentClient() == expected)
            work(*host);
    });
}

std::optional<ScreenCastEvent> castEventOf(int iceConnectionState)
{
    switch (static_cast<IceConnectionState>(iceConnectionState)) {
    case IceConnectionState::Connected:
    case IceConnectionState::Completed:
        return ScreenCastEvent::iceConnected;
    case IceConnectionState::Failed:
    case IceConnectionState::Disconnected:
    case IceConnectionState::Closed:
        return ScreenCastEvent::iceLost;
    default:
        return std::nullopt;
    }
}

bool handleCallSignal(const QVariantMap& message, const char* logTag, RTCClient* current, ScreenCastMachine& machine,
                      const std::function<void(ScreenCastEffects)>& carryOut, const std::function<RTCClient*()>& newClient)
{
    using castfields::integer;
    using castfields::string;
    const std::optional<QString> type = string(message, "type");
    if (!type)
        return false;
    if (*type == QLatin1String("ready") || *type == QLatin1String("offer")) {
        const bool isOffer = *type == QLatin1String("offer");
        const std::optional<QString> sdp = string(message, "sdp");
        if (isOffer && !sdp) {
            LC_LOG_WARN("[{}] an offer without its sdp is dropped", logTag);
            return true;
        }
        const ScreenCastEffects effects = machine.move(ScreenCastEvent::clientCreated);
        if (machine.stage() != ScreenCastStage::signalling) {
            LC_LOG_WARN("[{}] \"{}\" before the cast was approved is dropped", logTag, type->toStdString());
            return true;
        }
        carryOut(effects);
        RTCClient* client = newClient();
        if (!client)
            return true;
        if (isOffer)
            client->receiveOffer(sdp);
        else
            client->makeOffer();
        return true;
    }
    if (*type == QLatin1String("answer")) {
        if (const std::optional<QString> sdp = string(message, "sdp"); current && sdp)
            current->receiveAnswer(sdp);
        return true;
    }
    if (*type == QLatin1String("candidate")) {
        const std::optional<QString> candidate = string(message, "candidate");
        const std::optional<int> label = integer(message, "label");
        if (current && candidate && label)
            current->receiveCandidate(IceCandidate{*candidate, *label, string(message, "id").value_or(QString())});
        return true;
    }
    return false;
}

} // namespace lc
