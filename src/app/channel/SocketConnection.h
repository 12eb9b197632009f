#pragma once

// The control channel's TCP connection: opens it with a time-out of its own, reports the attempt's
// outcome exactly once, writes whole messages and tears the connection down. It neither frames nor reads:
// the session reads from connection() itself.

#include "platform/network/TcpConnection.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lc {

class NetworkQueue;

enum class SocketError { queryFailed, connectionClosed, connectionTimeout, unknownError, invalidData };

QString describe(SocketError error);

// The outcome of every control-channel callback: success, or failure with an error.
class Result {
public:
    static Result success() { return Result(); }
    static Result failure(SocketError error) { return Result(error); }
    bool isSuccess() const { return !error_; }
    std::optional<SocketError> error() const { return error_; }
    bool operator==(const Result&) const = default;

private:
    Result() = default;
    explicit Result(SocketError error) : error_(error) {}
    std::optional<SocketError> error_;
};

class SocketConnection : public std::enable_shared_from_this<SocketConnection> {
public:
    using Completion = std::function<void(const Result&)>;

    static constexpr const char* kQueueLabel = "SocketQueue";

    // Make it with std::make_shared: the state handler holds it weakly.
    SocketConnection();
    // Releasing closes a connection still open, without reporting.
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Returns at once; `completion` runs later on queue(), at most once. One attempt per wrapper.
    void connect(const QString& host, quint16 port, int timeoutSeconds, Completion completion);
    // One complete write; the completion runs on queue(), exactly once. Without a connection, or when the
    // connection is cancelled first, nothing is written and it reports connectionClosed.
    void send(const QByteArray& data, Completion completion);
    void disconnect();

    std::shared_ptr<TcpConnection> connection() const;
    NetworkQueue& queue() const { return *queue_; }

private:
    struct Attempt;
    struct TimeoutWork;

    void cancelTimeout();

    std::shared_ptr<NetworkQueue> queue_;
    mutable std::mutex mutex_;
    std::shared_ptr<TcpConnection> connection_;
    std::shared_ptr<TimeoutWork> timeoutWork_;
};

} // namespace lc
