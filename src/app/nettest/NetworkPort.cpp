#include "app/nettest/NetworkPort.h"

namespace lc {

namespace {

struct PortLabels {
    NetworkPort port;
    const char* caseName;
    const char* name;
    const char* category;
};

constexpr std::array<PortLabels, 10> kLabels{{
    {NetworkPort::udpListener, "udpListener", "[UDP Listener]", "[Basic communication port]"},
    {NetworkPort::nsdService, "nsdService", "[NSD Service]", ""},
    {NetworkPort::http, "http", "[HTTP]", ""},
    {NetworkPort::airplayMDNS, "airplayMDNS", "[Airplay mDNS]", "[Airplay]"},
    {NetworkPort::airplayHttp, "airplayHttp", "[Airplay Http]", ""},
    {NetworkPort::airplayHandshake, "airplayHandshake", "[Airplay Handshake]", ""},
    {NetworkPort::chromecast1, "chromecast1", "[Chromecast]", "[Chromecast]"},
    {NetworkPort::chromecast2, "chromecast2", "[Chromecast]", ""},
    {NetworkPort::tcpVideo, "tcpVideo", "[TCP Video]", "[Casting & synchronize back]"},
    {NetworkPort::tcpAudio, "tcpAudio", "[TCP Audio]", ""},
}};

const PortLabels& labels(NetworkPort port)
{
    for (const PortLabels& entry : kLabels)
        if (entry.port == port)
            return entry;
    return kLabels.front();
}

} // namespace

std::optional<NetworkPort> networkPortFromRaw(int value)
{
    for (const PortLabels& entry : kLabels)
        if (rawValue(entry.port) == value)
            return entry.port;
    return std::nullopt;
}

QString name(NetworkPort port) { return QString::fromLatin1(labels(port).name); }
QString category(NetworkPort port) { return QString::fromLatin1(labels(port).category); }
QString caseName(NetworkPort port) { return QString::fromLatin1(labels(port).caseName); }

} // namespace lc
