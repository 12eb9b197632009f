#include "platform/network/UdpSocket.h"

#include "platform/foundation/Log.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QPointer>
#include <QUdpSocket>

#include <linux/filter.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lc {

namespace {

void deleteSocket(QUdpSocket* socket)
{
    if (!socket)
        return;
    socket->disconnect();
    // Close now so the port is free at once; delete later because we may be inside its signal.
    socket->close();
    socket->deleteLater();
}

UdpSocketFailure failureOf(UdpSocketError kind, const QUdpSocket& socket)
{
    return {kind, static_cast<int>(socket.error()), socket.errorString()};
}

// A classic socket filter that drops a datagram whose payload is exactly `bytes` and keeps every other.
// On a UDP socket the filter sees the 8-byte UDP header first; absolute loads are big-endian.
std::vector<sock_filter> dropExactly(const QByteArray& bytes)
{
    constexpr quint32 kUdpHeader = 8;
    constexpr quint32 kKeepWhole = 0xffffffff;
    std::vector<sock_filter> code;
    std::vector<size_t> keepJumps;  // each one's "not equal" branch goes to the final keep
    const auto compareWith = [&](quint32 value) {
        keepJumps.push_back(code.size());
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0));
    };
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0));
    compareWith(kUdpHeader + quint32(bytes.size()));
    const auto byteAt = [&](qsizetype i) { return quint32(quint8(bytes[i])); };
    for (qsizetype at = 0; at < bytes.size();) {
        if (bytes.size() - at >= 4) {
            code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kUdpHeader + quint32(at)));
            compareWith(byteAt(at) << 24 | byteAt(at + 1) << 16 | byteAt(at + 2) << 8 | byteAt(at + 3));
            at += 4;
        } else {
            code.push_back(BPF_STMT(BPF_LD | BPF_B | BPF_ABS, kUdpHeader + quint32(at)));
            compareWith(byteAt(at));
            at += 1;
        }
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
    const size_t keep = code.size();
    code.push_back(BPF_STMT(BPF_RET | BPF_K, kKeepWhole));
    for (size_t jump : keepJumps)
        code[jump].jf = quint8(keep - jump - 1);
    return code;
}

} // namespace

UdpSocket::UdpSocket() : socket_(nullptr, deleteSocket) {}

UdpSocket::~UdpSocket()
{
    close();
}

std::optional<UdpSocketFailure> UdpSocket::open(std::optional<quint16> bindPort)
{
    close();
    std::unique_ptr<QUdpSocket, void (*)(QUdpSocket*)> socket(new QUdpSocket, deleteSocket);
    // Datagrams to the local network never go through a proxy. Without this, binding asks the system's
    // proxy settings first, which makes the main thread wait for libproxy to start.
    socket->setProxy(QNetworkProxy::NoProxy);
    if (bindPort) {
        if (!socket->bind(QHostAddress::AnyIPv4, *bindPort, QAbstractSocket::DontShareAddress))
            return failureOf(UdpSocketError::bindFailed, *socket);
    } else if (!socket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress)) {
        return failureOf(UdpSocketError::createFailed, *socket);
    }
    QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [this] { readPending(); });
    socket_ = std::move(socket);
    attachIgnoreFilter();
    return std::nullopt;
}

void UdpSocket::setIgnoredDatagram(QByteArray bytes)
{
    ignoredDatagram_ = std::move(bytes);
    attachIgnoreFilter();
}

void UdpSocket::attachIgnoreFilter()
{
    if (!socket_)
        return;
    const int fd = int(socket_->socketDescriptor());
    if (ignoredDatagram_.isEmpty() || ignoredDatagram_.size() > kMaxKernelIgnoredSize) {
        // Nothing attached is fine too (ENOENT). The value is unused, but the call wants one of int size.
        const int unused = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
        return;
    }
    std::vector<sock_filter> code = dropExactly(ignoredDatagram_);
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        LC_LOG_DEBUG("[UdpSocket] no socket filter ({}); ignored datagrams are dropped after reading",
                     std::strerror(errno));
}

quint16 UdpSocket::localPort() const
{
    return socket_ ? socket_->localPort() : 0;
}

std::optional<UdpSocketFailure> UdpSocket::send(const QByteArray& datagram, const QHostAddress& address,
                                                 quint16 port)
{
    if (!socket_)
        return UdpSocketFailure{UdpSocketError::sendFailed, static_cast<int>(QAbstractSocket::SocketAccessError),
                                QStringLiteral("socket is not open")};
    const qint64 sent = socket_->writeDatagram(datagram, address, port);
    // An empty datagram is a legal send of zero bytes; anything else must go out whole.
    if (sent < 0 || sent != datagram.size())
        return failureOf(UdpSocketError::sendFailed, *socket_);
    return std::nullopt;
}

void UdpSocket::close()
{
    socket_.reset();
}

void UdpSocket::readPending()
{
    // The handlers may close or reopen this socket, or destroy this object. Each of those closes the
    // socket it lets go (which is deleted only later, from the event loop): while this one is still bound
    // it is still this object's, and this object is still there.
    const QPointer<QUdpSocket> socket = socket_.get();
    while (socket && socket->state() != QAbstractSocket::UnconnectedState && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(maxDatagramSize_);
        if (!datagram.isValid()) {
            const UdpSocketFailure failure = failureOf(UdpSocketError::receiveFailed, *socket);
            if (const FailureHandler handler = failureHandler_)
                handler(failure);
            return;
        }
        if (datagram.data().isEmpty()) {
            LC_LOG_DEBUG("[UdpSocket] empty datagram from {} dropped", datagram.senderAddress().toString());
            continue;
        }
        if (!ignoredDatagram_.isEmpty() && datagram.data() == ignoredDatagram_)
            continue;
        // A copy: the handler may destroy this object.
        if (const DatagramHandler handler = datagramHandler_)
            handler(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()), datagram.data());
    }
}

} // namespace lc
