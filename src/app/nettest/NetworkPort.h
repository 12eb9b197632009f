#pragma once

// The ten board ports the port test checks, in test order, with the labels of their result rows.

#include <QString>

#include <array>
#include <optional>

namespace lc {

enum class NetworkPort : int {
    udpListener = 20002,
    nsdService = 8888,
    http = 8080,
    airplayMDNS = 5353,
    airplayHttp = 4500,
    airplayHandshake = 4501,
    chromecast1 = 8008,
    chromecast2 = 8009,
    tcpVideo = 6788,
    tcpAudio = 6789,
};

inline constexpr std::array<NetworkPort, 10> kAllNetworkPorts{
    NetworkPort::udpListener, NetworkPort::nsdService,  NetworkPort::http,
    NetworkPort::airplayMDNS, NetworkPort::airplayHttp, NetworkPort::airplayHandshake,
    NetworkPort::chromecast1, NetworkPort::chromecast2, NetworkPort::tcpVideo,
    NetworkPort::tcpAudio,
};

inline int rawValue(NetworkPort port) { return static_cast<int>(port); }
std::optional<NetworkPort> networkPortFromRaw(int value);
// The label of the port's own row ("[HTTP]").
QString name(NetworkPort port);
// The heading of the group that begins at this port; empty when it continues the group above.
QString category(NetworkPort port);
// The case's name as the log writes it ("http").
QString caseName(NetworkPort port);

} // namespace lc
