#include "app/casting/CastClientReports.h"

#include "app/capture/RTCClient.h"
#include "app/core/SdpProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace lc {

CastClientReports::CastClientReports(QObject* window, CastCallHost& host, RTCClient* client, bool fixesOfferProfile)
    : window_(window), host_(&host), client_(client), fixesOfferProfile_(fixesOfferProfile)
{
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
    send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")}, {QStringLiteral("sdp"), fixesOfferProfile_ ? fixH264Profile(sdp) : sdp}});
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

} // namespace lc
