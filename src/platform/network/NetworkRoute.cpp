#include "platform/network/NetworkRoute.h"

#include <algorithm>
#include <iterator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {

QHostAddress sourceAddressTowards(const QHostAddress& destination)
{
    // Connecting a datagram socket makes the kernel pick the route and the source address, and sends
    // nothing. Qt offers no route lookup.
    sockaddr_storage peer{};
    socklen_t peerLength = 0;
    bool ok = false;
    const quint32 ipv4 = destination.toIPv4Address(&ok);
    if (ok) {
        auto* address = reinterpret_cast<sockaddr_in*>(&peer);
        address->sin_family = AF_INET;
        address->sin_port = htons(9);
        address->sin_addr.s_addr = htonl(ipv4);
        peerLength = sizeof(sockaddr_in);
    } else if (destination.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&peer);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(9);
        const Q_IPV6ADDR bytes = destination.toIPv6Address();
        std::copy(std::begin(bytes.c), std::end(bytes.c), address->sin6_addr.s6_addr);
        address->sin6_scope_id = destination.scopeId().toUInt();
        peerLength = sizeof(sockaddr_in6);
    } else {
        return {};
    }
    const int fd = ::socket(peer.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    QHostAddress source;
    sockaddr_storage local{};
    socklen_t localLength = sizeof(local);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), peerLength) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
        source.setAddress(reinterpret_cast<const sockaddr*>(&local));
    ::close(fd);
    return source;
}

} // namespace lc
