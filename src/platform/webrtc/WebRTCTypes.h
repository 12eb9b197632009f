#pragma once

// Plain values exchanged with the WebRTC engine: descriptions, candidates, states, constraints and
// sender parameters. Nothing here depends on the engine behind it.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lc {

enum class SdpType { Offer, Answer };

struct SessionDescription {
    SdpType type = SdpType::Offer;
    QString sdp;
};

struct IceCandidate {
    QString sdp; // the "candidate:..." line without "a="
    int sdpMLineIndex = 0;
    QString sdpMid;
    bool operator==(const IceCandidate&) const = default;
};

struct IceServer {
    QStringList urls; // "stun:host:port"
};

// Same order and values as the ICE connection states of the browsers' API; `Count` ends the list.
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed, Count };

enum class SignalingState { Stable, HaveLocalOffer, HaveLocalPrAnswer, HaveRemoteOffer, HaveRemotePrAnswer, Closed };

struct MediaConstraints {
    QMap<QString, QString> mandatory;
    QMap<QString, QString> optional;
};

struct RTCConfiguration {
    std::vector<IceServer> iceServers;
    // How long the receive side holds packets to reorder them. The engine's own default is long
    // (200 ms), which a LAN never needs.
    int receiveLatencyMs = 40;
};

struct RtcError {
    QString message;
};

// Why the engine could not make a peer connection.
enum class PeerConnectionError {
    MissingComponent, // a part the engine needs is not installed; the failure names it
    DidNotStart,      // everything is there, but the connection would not start
};

struct PeerConnectionFailure {
    PeerConnectionError error = PeerConnectionError::DidNotStart;
    QString component; // the missing part, as the engine calls it
    QString package;   // the system package that brings it, when known
    QString description() const;
    bool operator==(const PeerConnectionFailure&) const = default;
};

struct RtpEncodingParameters {
    std::optional<int> minBitrateBps;
    std::optional<int> maxBitrateBps;
};

struct RtpParameters {
    std::vector<RtpEncodingParameters> encodings;
};

QString iceConnectionStateName(IceConnectionState state);
QString signalingStateName(SignalingState state);

} // namespace lc
