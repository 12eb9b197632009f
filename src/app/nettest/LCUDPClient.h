#pragma once

// A small UDP request-and-reply client for one board port during the network test. Its first
// connection is bound to the same port number as the remote one on every local IPv4 address (with
// address reuse, so that a second client of the same port can bind too) and connected to the board.
// A connection delivers the first datagram that comes back and is then cancelled; the next send finds it
// cancelled, builds a new connection to the same host and port from a port the system picks, and sends
// again. One resend per text: a resend that fails too is only logged.
//
// Main thread only. Sockets are non-blocking and read from the event loop, and datagrams reach the
// delegate on a later turn of the main queue, so a delegate may replace or destroy the client there.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace lc {

struct UdpEndpoint {
    QString host;
    quint16 port = 0;
};

class LCUDPClientDelegate {
public:
    virtual ~LCUDPClientDelegate() = default;
    virtual void receiveData(const QByteArray& data, const UdpEndpoint& endpoint) = 0;
};

class LCUDPClient {
public:
    // `ipAddress` is a dotted IPv4 address; the connection is made and ready when this returns (a
    // failure is logged, and texts are then sent on a rebuilt connection).
    LCUDPClient(const QString& ipAddress, quint16 port);
    ~LCUDPClient();
    LCUDPClient(const LCUDPClient&) = delete;
    LCUDPClient& operator=(const LCUDPClient&) = delete;

    // Held without ownership: `object` is the QObject behind the delegate, whose end drops deliveries.
    void setDelegate(LCUDPClientDelegate* delegate, QObject* object);

    void sendUDP(const QString& text);
    // Cancels the current connection: nothing more is delivered from it. The client stays usable.
    void close();

    bool hasConnection() const { return connection_ != nullptr; }
    // The local port of the current connection (0 without one): the remote port for the first
    // connection, a system-chosen one after a rebuild.
    quint16 localPort() const;
    const QString& host() const { return broadcast_; }
    quint16 port() const { return port_; }

private:
    struct Connection;
    void createConnection(bool bindToRemotePort);
    void send(const QString& text, bool isResend);
    void readDatagram(Connection* connection);
    void cancel(Connection* connection);

    QString broadcast_;
    quint16 port_;
    std::unique_ptr<Connection> connection_;
    LCUDPClientDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    // A datagram read before close() but not yet handed on is dropped.
    int closeGeneration_ = 0;
    // Deliveries are queued on it, so none reaches a delegate after the client is gone.
    QObject context_;
};

} // namespace lc
