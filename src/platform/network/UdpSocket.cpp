#include "platform/network/UdpSocket.h"

#include "platform/foundation/Log.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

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

} // namespace

UdpSocket::UdpSocket() : socket_(nullptr, deleteSocket) {}

UdpSocket::~UdpSocket()
{
    *alive_ = false;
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
    return std::nullopt;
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
    // The handlers may close or reopen this socket, or destroy this object: re-check after each call.
    const std::shared_ptr<bool> alive = alive_;
    QUdpSocket* socket = socket_.get();
    while (*alive && socket && socket == socket_.get() && socket->hasPendingDatagrams()) {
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
        // A copy: the handler may destroy this object.
        if (const DatagramHandler handler = datagramHandler_)
            handler(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()), datagram.data());
    }
}

} // namespace lc
