#pragma once

// An IPv4 UDP socket on QUdpSocket, driven by the event loop of the thread that owns it.
// Broadcast is always allowed (Qt turns SO_BROADCAST on for every UDP socket it makes); a bound socket
// never shares its port (no SO_REUSEADDR), so a second bind to a held port fails.

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

namespace lc {

enum class UdpSocketError {
    createFailed,
    bindFailed,
    sendFailed,
    receiveFailed,
};

struct UdpSocketFailure {
    UdpSocketError kind;
    int code = 0;  // QAbstractSocket::SocketError
    QString text;  // Qt's description of the failure
};

class UdpSocket {
public:
    // Longest datagram handed on; longer ones are cut, as recvfrom does with a short buffer.
    static constexpr qint64 kDefaultMaxDatagramSize = 4096;

    using DatagramHandler = std::function<void(const QHostAddress& sender, quint16 port, const QByteArray& data)>;
    using FailureHandler = std::function<void(const UdpSocketFailure&)>;

    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Called for every datagram with at least one byte; empty datagrams are dropped here.
    void setDatagramHandler(DatagramHandler handler) { datagramHandler_ = std::move(handler); }
    // Called when reading fails; the socket stays open, the owner decides what to do.
    void setReceiveFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }
    void setMaxDatagramSize(qint64 bytes) { maxDatagramSize_ = bytes; }
    // Datagrams of exactly these bytes are never handed on; empty lets every datagram through again.
    // Up to kMaxKernelIgnoredSize bytes the kernel drops them (a socket filter) before they are queued,
    // so they never wake the thread; longer ones, or where no filter can be attached, are dropped here.
    // Holds for this socket and every later open().
    void setIgnoredDatagram(QByteArray bytes);
    static constexpr qsizetype kMaxKernelIgnoredSize = 256;

    // Opens a new socket (closing a previous one). With `bindPort` it is bound to 0.0.0.0 on that port
    // (0 = an ephemeral one) and receives; without it the first send binds an ephemeral port.
    std::optional<UdpSocketFailure> open(std::optional<quint16> bindPort);
    bool isOpen() const { return socket_ != nullptr; }
    quint16 localPort() const;
    // Sends one datagram; a failure leaves the socket open.
    std::optional<UdpSocketFailure> send(const QByteArray& datagram, const QHostAddress& address, quint16 port);
    void close();

private:
    void readPending();
    void attachIgnoreFilter();

    std::unique_ptr<QUdpSocket, void (*)(QUdpSocket*)> socket_;
    DatagramHandler datagramHandler_;
    FailureHandler failureHandler_;
    qint64 maxDatagramSize_ = kDefaultMaxDatagramSize;
    QByteArray ignoredDatagram_;
};

} // namespace lc
