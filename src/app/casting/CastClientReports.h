#pragma once

// The WebRTC client's reports as a casting window takes them: the offer (a screen cast's with the
// board's fixed H.264 profile, any other as the client made it), the answer and every candidate go to the board as control messages, the connection state
// comes to the window, all on the main thread; the video source comes inside the client's start, on the
// main thread, so that the window's capturer exists before the client goes on. Reports of a client the
// window has since replaced, or that arrive after the window is gone, are dropped. The reports of the
// call of a cast window (CastCall).

#include "app/capture/RTCClientDelegate.h"
#include "app/casting/ScreenCastStage.h"

#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class RTCClient;

// What a cast's call (CastCall) does with the reports of its client.
class CastCallHost {
public:
    virtual ~CastCallHost() = default;
    virtual void didCreateVideoSource(const std::shared_ptr<VideoSource>& source) = 0;
    virtual void didChangeConnectionState(int state) = 0;
    virtual void sendSignal(const QJsonObject& message) = 0;
    // The client the window holds now.
    virtual const RTCClient* currentClient() const = 0;
    virtual const char* logTag() const = 0;
};

class CastClientReports : public RTCClientDelegate {
public:
    // `window` is the host's widget, whose end ends the reports. `fixesOfferProfile`: the offer goes to
    // the board with the fixed H.264 profile line.
    CastClientReports(QObject* window, CastCallHost& host, RTCClient* client, bool fixesOfferProfile);

    void rtcClientDidCreateOfferSdp(RTCClient& client, const QString& sdp) override;
    void rtcClientDidCreateAnswerSdp(RTCClient& client, const QString& sdp) override;
    void rtcClientDidCreateLocalStream(RTCClient&, const std::shared_ptr<MediaStream>&) override {}
    void rtcClientDidReceiveRemoteVideoTrack(RTCClient&, const std::shared_ptr<VideoTrack>&) override {}
    void rtcClientDidReceiveError(RTCClient& client, const RtcError& error) override;
    void rtcClientDidChangeConnectionState(RTCClient& client, int state) override;
    void rtcClientDidChangeState(RTCClient&, RTCClientState) override {}
    void rtcClientDidGenerateIceCandidate(RTCClient& client, const IceCandidate& candidate) override;
    void rtcClientDidCreateVideoSource(RTCClient& client, const std::shared_ptr<VideoSource>& source) override;

    // The candidate message the board reads.
    static QJsonObject candidateMessage(const IceCandidate& candidate);

private:
    void send(RTCClient& client, const QJsonObject& message);
    void onMain(RTCClient& client, std::function<void(CastCallHost&)> work);

    QPointer<QObject> window_;
    CastCallHost* host_;
    RTCClient* client_;
    bool fixesOfferProfile_;
};

// What a change of the call's ICE connection state means for a cast: the transport is up (connected or
// completed; the engine may skip from checking straight to completed), lost, or nothing yet.
std::optional<ScreenCastEvent> castEventOf(int iceConnectionState);

} // namespace lc
