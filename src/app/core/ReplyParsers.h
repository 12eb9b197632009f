#pragma once

// Parsers for the one-object JSON datagrams that boards send in answer to the discovery broadcast and
// to the network test. They never throw and log nothing on bad input: a datagram that is not the
// expected reply gives the empty result, which callers ignore.

#include <QByteArray>
#include <QString>

#include <optional>

namespace lc {

inline constexpr char kDiscoveryReplyType[] = "lumacaster2";
inline constexpr char kNetworkTestReplyType[] = "lumacaster2_network_test";

struct DiscoveryDeviceName {
    QString name; // empty unless the reply names the board itself
    std::optional<QString> uid;
};

struct HostInfo {
    QString displayName; // hostName + " (" + pair code + ")"
    QString address;     // hostIp as received
    std::optional<QString> uid;
};

struct NetworkTestPort {
    QString action; // empty when the datagram is not a network-test reply
    int port = -1;
};

// The datagram's bytes as text; the empty text when they are not valid UTF-8.
QString replyText(const QByteArray& datagram);

// First discovery form: {"type": "lumacaster2", "name": ..., "uid": ...}.
DiscoveryDeviceName getDiscoveryDeviceName(const QString& text);
// Second discovery form: {"hostName": ..., "hostIp": ..., "uid": ...}.
std::optional<HostInfo> parseHostInfo(const QString& text);
// The "action" of a network-test reply, or the empty text.
QString getNetworkTestResult(const QString& text);
// The "action" and "port" of a network-test reply, or (empty, -1).
NetworkTestPort getNetworkTestPort(const QString& text);

} // namespace lc
