#pragma once

// One plain TCP client connection (no TLS), run on a NetworkQueue. Every handler and completion runs on
// that queue. The states are those a caller of a connection-oriented socket expects to see: setup,
// preparing, waiting, ready, failed, cancelled. Bytes are delivered as they arrive, in order.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace lc {

class NetworkQueue;

class TcpConnection {
public:
    enum class State { setup, preparing, waiting, ready, failed, cancelled };
    // `error` is set for failed and waiting.
    using StateHandler = std::function<void(State state, const QString& error)>;
    // Called with the bytes that arrived; or once with `endOfStream` when the peer closed its side; or once
    // with a non-empty `error`. Nothing follows an end of stream or an error.
    using ReceiveHandler = std::function<void(const QByteArray& bytes, bool endOfStream, const QString& error)>;
    // Runs exactly once for every send(): an empty error means that the bytes were handed to the system.
    using SendCompletion = std::function<void(const QString& error)>;
    // The error of writes that cancel() cut short or that came after it.
    static constexpr const char* kCancelledError = "The connection was cancelled";

    // Bytes the socket buffers ahead of a slow reader; beyond this it stops reading from the system.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    TcpConnection(QString host, quint16 port, std::shared_ptr<NetworkQueue> queue);
    // Cancels without reporting.
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Replaces the state handler; nullptr removes it. Once this returns, the old handler is not called again.
    void setStateHandler(StateHandler handler);
    // Starts connecting on the queue.
    void start();
    // Starts (or replaces) delivery of received bytes; bytes that arrived before are delivered first.
    // nullptr stops delivery; once this returns the old handler is not called again.
    void setReceiveHandler(ReceiveHandler handler);
    // Stops taking bytes from the socket until resumeReceiving(): the socket's buffer fills, then the
    // system's, and TCP holds the peer back, so a reader that falls behind never buffers without bound.
    // Called on the queue (from the receive handler) it holds at once: no bytes follow until the resume.
    // An end of stream waits behind the bytes before it. Both may be called from any thread.
    void pauseReceiving();
    void resumeReceiving();
    // Writes `bytes` with one write, in call order. Before ready the bytes wait for the connection.
    // After cancel() nothing is written and the completion gets kCancelledError.
    void send(QByteArray bytes, SendCompletion completion);
    // Closes the socket at once and reports `cancelled` to the state handler if one is still set. What
    // earlier sends left in the socket's buffer is first handed to the system as far as it takes it
    // without waiting (those writes complete without error); writes still pending after that complete
    // with kCancelledError before this returns. After it no receive handler runs.
    void cancel();

    const QString& host() const { return host_; }
    quint16 port() const { return port_; }
    NetworkQueue& queue() const { return *queue_; }

private:
    struct Socket;
    QString host_;
    quint16 port_;
    std::shared_ptr<NetworkQueue> queue_;
    // Lives on the queue; touched only there.
    std::shared_ptr<Socket> socket_;
};

QString describe(TcpConnection::State state);

} // namespace lc
