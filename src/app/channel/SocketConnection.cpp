#include "app/channel/SocketConnection.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/network/NetworkQueue.h"

#include <atomic>

namespace lc {

QString describe(SocketError error)
{
    switch (error) {
    case SocketError::queryFailed: return QStringLiteral("queryFailed");
    case SocketError::connectionClosed: return QStringLiteral("connectionClosed");
    case SocketError::connectionTimeout: return QStringLiteral("connectionTimeout");
    case SocketError::unknownError: return QStringLiteral("unknownError");
    case SocketError::invalidData: return QStringLiteral("invalidData");
    }
    return QStringLiteral("unknownError");
}

// What the time-out and the state handler of one attempt share; touched only on the queue.
struct SocketConnection::Attempt {
    bool completed = false;
    Completion completion;

    void complete(const Result& result)
    {
        if (completed)
            return;
        completed = true;
        if (completion)
            completion(result);
    }
};

// The pending manual time-out: cancelling it from any thread keeps it from firing.
struct SocketConnection::TimeoutWork {
    std::atomic<bool> cancelled{false};
};

SocketConnection::SocketConnection() : queue_(std::make_shared<NetworkQueue>(QString::fromLatin1(kQueueLabel))) {}

SocketConnection::~SocketConnection() = default;

void SocketConnection::connect(const QString& host, quint16 port, int timeoutSeconds, Completion completion)
{
    auto connection = std::make_shared<TcpConnection>(host, port, queue_);
    auto attempt = std::make_shared<Attempt>();
    attempt->completion = std::move(completion);
    auto timeout = std::make_shared<TimeoutWork>();
    {
        std::lock_guard lock(mutex_);
        connection_ = connection;
        timeoutWork_ = timeout;
    }
    const QString attemptText = QStringLiteral("Connected to %1 on port %2").arg(host).arg(port);

    // The time-out holds the attempt, never the wrapper: it still reports after disconnect(). It reaches the
    // queue only while the wrapper keeps it, so the connection's thread ends when the wrapper is released
    // instead of waiting for a timer that may never fire (the program's end waits for that thread).
    MainQueue::runOrAsync([timeout, attempt, weakQueue = std::weak_ptr<NetworkQueue>(queue_), attemptText, timeoutSeconds] {
        Clock::shared().schedule(std::chrono::seconds(timeoutSeconds), Duration(0), [=] {
            const auto queue = weakQueue.lock();
            if (timeout->cancelled.load() || !queue)
                return;
            queue->async([=] {
                if (timeout->cancelled.load())
                    return;
                LC_LOG_INFO("[SocketConnection] {} manual timeout", attemptText);
                attempt->complete(Result::failure(SocketError::connectionTimeout));
            });
        });
    });

    std::weak_ptr<SocketConnection> weakSelf = weak_from_this();
    connection->setStateHandler([weakSelf, attempt, attemptText](TcpConnection::State state, const QString& error) {
        auto self = weakSelf.lock();
        if (!self || !self->connection())
            return;
        switch (state) {
        case TcpConnection::State::ready:
            self->cancelTimeout();
            LC_LOG_INFO("[SocketConnection] {} ready", attemptText);
            attempt->complete(Result::success());
            break;
        case TcpConnection::State::failed:
            self->cancelTimeout();
            LC_LOG_INFO("[SocketConnection] {} failed : {}", attemptText, error);
            attempt->complete(Result::failure(SocketError::queryFailed));
            break;
        case TcpConnection::State::setup:
            LC_LOG_INFO("[SocketConnection] {} setup", attemptText);
            break;
        case TcpConnection::State::waiting:
            LC_LOG_INFO("[SocketConnection] {} waiting : {}", attemptText, error);
            break;
        case TcpConnection::State::preparing:
            LC_LOG_INFO("[SocketConnection] {} preparing", attemptText);
            break;
        case TcpConnection::State::cancelled:
            self->cancelTimeout();
            LC_LOG_INFO("[SocketConnection] {} cancelled", attemptText);
            attempt->complete(Result::failure(SocketError::connectionClosed));
            break;
        }
    });
    connection->start();
}

void SocketConnection::cancelTimeout()
{
    std::lock_guard lock(mutex_);
    if (timeoutWork_)
        timeoutWork_->cancelled.store(true);
}

void SocketConnection::send(const QByteArray& data, Completion completion)
{
    const auto connection = this->connection();
    if (!connection) {
        if (completion)
            queue_->async([completion = std::move(completion)] { completion(Result::failure(SocketError::connectionClosed)); });
        return;
    }
    connection->send(data, [completion = std::move(completion)](const QString& error) {
        if (error.isEmpty()) {
            if (completion)
                completion(Result::success());
            return;
        }
        if (error == QLatin1String(TcpConnection::kCancelledError)) {
            LC_LOG_DEBUG("[SocketConnection] not sent: the connection was closed");
            if (completion)
                completion(Result::failure(SocketError::connectionClosed));
            return;
        }
        LC_LOG_INFO("[SocketConnection] Failed to send data: {}", error);
        if (completion)
            completion(Result::failure(SocketError::unknownError));
    });
}

void SocketConnection::disconnect()
{
    std::shared_ptr<TcpConnection> connection;
    {
        std::lock_guard lock(mutex_);
        connection = std::move(connection_);
        connection_.reset();
    }
    if (connection) {
        connection->setStateHandler(nullptr);
        connection->cancel();
    }
    LC_LOG_INFO("[SocketConnection] Connection cancelled");
}

std::shared_ptr<TcpConnection> SocketConnection::connection() const
{
    std::lock_guard lock(mutex_);
    return connection_;
}

} // namespace lc
