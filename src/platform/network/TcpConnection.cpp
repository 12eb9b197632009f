#include "platform/network/TcpConnection.h"

#include "platform/network/NetworkQueue.h"

#include <QTcpSocket>

#include <algorithm>
#include <deque>

namespace lc {

struct TcpConnection::Socket {
    struct PendingWrite {
        qint64 remaining;
        SendCompletion completion;
    };

    QTcpSocket* socket = nullptr;
    StateHandler stateHandler;
    ReceiveHandler receiveHandler;
    std::deque<QByteArray> waitingForReady;
    std::deque<SendCompletion> waitingCompletions;
    std::deque<PendingWrite> writes;
    bool ready = false;
    bool cancelled = false;
    // The receiver asked for no more bytes for now.
    bool paused = false;
    // The stream has ended (end of stream or error); what ended it waits here for a receive handler.
    bool ended = false;
    bool endDelivered = false;
    QString endError;

    void report(State state, const QString& error = {})
    {
        // A copy: the handler may remove itself while it runs.
        if (const StateHandler handler = stateHandler)
            handler(state, error);
    }

    void write(const QByteArray& bytes, SendCompletion completion)
    {
        // Nothing to write reports no bytes written: done at once.
        if (bytes.isEmpty()) {
            if (completion)
                completion({});
            return;
        }
        if (socket->write(bytes) < 0) {
            if (completion)
                completion(socket->errorString());
            return;
        }
        writes.push_back({bytes.size(), std::move(completion)});
        // Out in this turn of the queue rather than at the socket's next write notification: a line leaves
        // at once, and the queue's thread wakes once for it, not twice.
        socket->flush();
    }

    // Reports the writes whose bytes have all left the socket's buffer, oldest first.
    void completeWritten(qint64 written)
    {
        while (written > 0 && !writes.empty()) {
            auto& front = writes.front();
            const qint64 used = std::min(written, front.remaining);
            front.remaining -= used;
            written -= used;
            if (front.remaining == 0) {
                SendCompletion completion = std::move(front.completion);
                writes.pop_front();
                if (completion)
                    completion({});
            }
        }
    }

    // Hands what is still buffered to the system, as far as it takes it without waiting, and reports the
    // writes that left with it.
    void flushWrites()
    {
        if (!socket || !ready)
            return;
        socket->flush();
        qint64 pending = 0;
        for (const auto& write : writes)
            pending += write.remaining;
        completeWritten(pending - socket->bytesToWrite());
    }

    void failWrites(const QString& error)
    {
        auto pending = std::move(writes);
        writes.clear();
        for (auto& write : pending)
            if (write.completion)
                write.completion(error);
    }

    void deliver()
    {
        if (!receiveHandler || cancelled || paused)
            return;
        // Keep a copy: the handler may replace itself.
        const ReceiveHandler handler = receiveHandler;
        // Until the socket's buffer is empty, or the handler holds or removes itself. The bytes are the
        // socket's own block of its buffer, handed over whole when it holds just that one (as after each
        // read from the system), so nothing is copied; the receiver may keep them (views of its lines for
        // another thread) as long as it likes.
        while (socket && socket->bytesAvailable() > 0 && receiveHandler && !cancelled && !paused) {
            const QByteArray bytes = socket->read(socket->bytesAvailable());
            if (bytes.isEmpty())
                break;
            handler(bytes, false, {});
        }
        if (ended && !endDelivered && receiveHandler && !cancelled && !paused) {
            endDelivered = true;
            handler({}, endError.isEmpty(), endError);
        }
    }

    void endStream(const QString& error)
    {
        if (ended)
            return;
        ended = true;
        endError = error;
        deliver();
    }

    void close()
    {
        if (!socket)
            return;
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        // We may be inside one of the socket's own signals.
        socket->deleteLater();
        socket = nullptr;
    }
};

TcpConnection::TcpConnection(QString host, quint16 port, std::shared_ptr<NetworkQueue> queue)
    : host_(std::move(host)), port_(port), queue_(std::move(queue)), socket_(std::make_shared<Socket>())
{
}

TcpConnection::~TcpConnection()
{
    setStateHandler(nullptr);
    cancel();
}

void TcpConnection::setStateHandler(StateHandler handler)
{
    queue_->sync([&] { socket_->stateHandler = std::move(handler); });
}

void TcpConnection::start()
{
    queue_->async([s = socket_, host = host_, port = port_] {
        if (s->cancelled || s->socket)
            return;
        s->socket = new QTcpSocket;
        QTcpSocket* socket = s->socket;
        socket->setReadBufferSize(kReadBufferBytes);
        // Lines are small and should leave at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Socket* raw = s.get();
        QObject::connect(socket, &QTcpSocket::connected, socket, [raw] {
            raw->ready = true;
            raw->report(State::ready);
            while (raw->socket && !raw->waitingForReady.empty()) {
                QByteArray bytes = std::move(raw->waitingForReady.front());
                SendCompletion completion = std::move(raw->waitingCompletions.front());
                raw->waitingForReady.pop_front();
                raw->waitingCompletions.pop_front();
                raw->write(bytes, std::move(completion));
            }
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [raw] { raw->deliver(); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [raw](qint64 written) { raw->completeWritten(written); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [raw](QAbstractSocket::SocketError error) {
            const QString text = raw->socket ? raw->socket->errorString() : QStringLiteral("socket error");
            if (!raw->ready) {
                raw->ended = true;
                raw->endError = text;
                auto waiting = std::move(raw->waitingCompletions);
                raw->waitingCompletions.clear();
                raw->waitingForReady.clear();
                raw->report(State::failed, text);
                for (auto& completion : waiting)
                    if (completion)
                        completion(text);
                return;
            }
            raw->failWrites(text);
            if (error == QAbstractSocket::RemoteHostClosedError)
                raw->endStream({});
            else {
                raw->report(State::failed, text);
                raw->endStream(text);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [raw] {
            raw->failWrites(QStringLiteral("The connection was closed"));
            raw->endStream({});
        });
        s->report(State::setup);
        s->report(State::preparing);
        socket->connectToHost(host, port);
    });
}

void TcpConnection::setReceiveHandler(ReceiveHandler handler)
{
    queue_->sync([&] {
        socket_->receiveHandler = std::move(handler);
        if (socket_->receiveHandler)
            // Bytes that arrived before the handler was set.
            queue_->async([s = socket_] { s->deliver(); });
    });
}

void TcpConnection::pauseReceiving()
{
    if (queue_->isCurrent()) {
        socket_->paused = true;
        return;
    }
    queue_->async([s = socket_] { s->paused = true; });
}

void TcpConnection::resumeReceiving()
{
    // Reading again lets the socket refill its buffer and read from the system.
    queue_->async([s = socket_] {
        s->paused = false;
        s->deliver();
    });
}

void TcpConnection::send(QByteArray bytes, SendCompletion completion)
{
    queue_->async([s = socket_, bytes = std::move(bytes), completion = std::move(completion)]() mutable {
        if (s->cancelled) {
            if (completion)
                completion(QString::fromLatin1(kCancelledError));
            return;
        }
        if (s->ended) {
            if (completion)
                completion(QStringLiteral("The connection was closed"));
            return;
        }
        if (!s->ready) {
            s->waitingForReady.push_back(std::move(bytes));
            s->waitingCompletions.push_back(std::move(completion));
            return;
        }
        s->write(bytes, std::move(completion));
    });
}

void TcpConnection::cancel()
{
    queue_->sync([s = socket_] {
        if (s->cancelled)
            return;
        s->cancelled = true;
        s->receiveHandler = nullptr;
        // What was sent before the cancel still leaves, as far as the system takes it at once: the last
        // line of a session (its goodbye) is not lost to the close that follows it.
        s->flushWrites();
        // Whoever waits for a write hears that it ended, in the order of the writes.
        std::deque<SendCompletion> unfinished;
        for (auto& write : s->writes)
            unfinished.push_back(std::move(write.completion));
        for (auto& completion : s->waitingCompletions)
            unfinished.push_back(std::move(completion));
        s->writes.clear();
        s->waitingForReady.clear();
        s->waitingCompletions.clear();
        s->close();
        s->report(State::cancelled);
        s->stateHandler = nullptr;
        for (auto& completion : unfinished)
            if (completion)
                completion(QString::fromLatin1(kCancelledError));
    });
}

QString describe(TcpConnection::State state)
{
    switch (state) {
    case TcpConnection::State::setup: return QStringLiteral("setup");
    case TcpConnection::State::preparing: return QStringLiteral("preparing");
    case TcpConnection::State::waiting: return QStringLiteral("waiting");
    case TcpConnection::State::ready: return QStringLiteral("ready");
    case TcpConnection::State::failed: return QStringLiteral("failed");
    case TcpConnection::State::cancelled: return QStringLiteral("cancelled");
    }
    return QStringLiteral("unknown");
}

} // namespace lc
