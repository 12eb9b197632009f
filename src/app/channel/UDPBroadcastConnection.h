#pragma once

// The IPv4 UDP socket that finds boards: sends datagrams to the broadcast address on one port and hands
// every datagram that arrives on it to its owner. It knows nothing of the words it carries.
// Main thread only: the handlers are called there.

#include "platform/network/UdpSocket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

struct ConnectionError {
    enum class Kind {
        createSocketFailed,
        enableBroadcastFailed,
        bindSocketFailed,
        messageEncodingFailed,
        sendingMessageFailed,
        receivedEndOfFile,
        receiveFailed,
        getEndpointFailed,
        reopeningSocketFailed,
        underlying,
    };

    explicit ConnectionError(Kind kind, qint32 code = 0, QString detail = {},
                             std::shared_ptr<const ConnectionError> cause = nullptr)
        : kind(kind), code(code), detail(std::move(detail)), cause(std::move(cause))
    {
    }

    Kind kind;
    // sendingMessageFailed and receiveFailed: the socket's error number.
    qint32 code = 0;
    // The socket layer's description, when it gave one.
    QString detail;
    // reopeningSocketFailed and underlying: the error behind this one.
    std::shared_ptr<const ConnectionError> cause;

    QString description() const;
};

class UDPBroadcastConnection {
public:
    using Handler = std::function<void(const QString& ip, int port, const QByteArray& data)>;
    using ErrorHandler = std::function<void(const ConnectionError&)>;

    static constexpr qint64 kMaxDatagramSize = 4096;

    // Sends go to `destination` on `destinationPort` (default: `port`); a bound socket listens on `port`
    // on every local address (0 picks a free one). Nothing is opened here: call createSocket().
    UDPBroadcastConnection(quint16 port, bool shouldBeBound, Handler handler, ErrorHandler errorHandler,
                           QHostAddress destination = QHostAddress(QHostAddress::Broadcast),
                           std::optional<quint16> destinationPort = std::nullopt);
    ~UDPBroadcastConnection();
    UDPBroadcastConnection(const UDPBroadcastConnection&) = delete;
    UDPBroadcastConnection& operator=(const UDPBroadcastConnection&) = delete;

    // Creates the object and, with binding on, opens its socket; a failure is handed back instead.
    static std::unique_ptr<UDPBroadcastConnection> make(quint16 port, bool shouldBeBound, Handler handler,
                                                        ErrorHandler errorHandler, ConnectionError* error,
                                                        QHostAddress destination = QHostAddress(QHostAddress::Broadcast),
                                                        std::optional<quint16> destinationPort = std::nullopt);

    std::optional<ConnectionError> sendBroadcast(const QString& text);
    std::optional<ConnectionError> sendBroadcast(const QByteArray& bytes);
    void closeConnection(bool reopen);
    std::optional<ConnectionError> createSocket();

    // Datagrams of exactly these bytes never reach the handler, nor wake the main thread where the
    // system can drop them before they are queued (see UdpSocket); kept across reopenings.
    void setIgnoredDatagram(const QByteArray& bytes);

    bool isOpen() const { return socket_ && socket_->isOpen(); }
    quint16 localPort() const { return socket_ ? socket_->localPort() : 0; }
    bool shouldBeBound() const { return shouldBeBound_; }

private:
    void receive(const QHostAddress& sender, quint16 port, const QByteArray& data);
    void receiveFailed(const UdpSocketFailure& failure);
    void reportReceiveError(const ConnectionError& error);

    quint16 port_;
    QHostAddress address_;
    quint16 destinationPort_;
    Handler handler_;
    ErrorHandler errorHandler_;
    bool shouldBeBound_;
    QByteArray ignoredDatagram_;
    std::unique_ptr<UdpSocket> socket_;
    // Queued reopenings are bound to it, so they never touch a destroyed object.
    QObject context_;
};

} // namespace lc
