#include "FakeBoard.h"

#include "SuiteAudit.h"
#include "TestUtil.h"

#include <QJsonDocument>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc::test {

struct FakeBoard::Client {
    QPointer<QTcpSocket> socket;
    QByteArray pending;
    bool authenticationSent = false;
};

// The writer of a flood at full speed. It writes on a descriptor of its own for the client's socket;
// whatever the board answers in the meantime waits in `between` and goes out between two repeats.
struct FakeBoard::FastFlood {
    int fd = -1;
    QPointer<QTcpSocket> socket;
    std::mutex mutex;
    QByteArray between;
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    std::atomic<qint64> written{0};
    std::thread thread;

    ~FastFlood()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
    }

    bool writeAll(const QByteArray& bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size() && !stop) {
            const ssize_t sent = ::send(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
            if (sent > 0) {
                at += sent;
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, 100);
        }
        return at == bytes.size();
    }

    void run(const QByteArray& unit, qint64 total)
    {
        const qint64 repeats = std::max<qint64>(1, 256 * 1024 / unit.size());
        const QByteArray chunk = unit.repeated(repeats);
        qint64 left = total;
        bool open = true;
        while (open && left > 0 && !stop) {
            QByteArray next;
            {
                std::lock_guard lock(mutex);
                next = std::exchange(between, {});
            }
            const QByteArray part = chunk.left(left);
            open = writeAll(next + part);
            left -= part.size();
            written += part.size();
        }
        // The answers still waiting, then the board writes through its socket again.
        for (;;) {
            QByteArray next;
            {
                std::lock_guard lock(mutex);
                next = std::exchange(between, {});
                if (next.isEmpty()) {
                    // The copy of the board's socket goes with the flood: once the client closes, the
                    // connection is gone on this side as well, as a board's would be.
                    ::close(fd);
                    fd = -1;
                    done = true;
                    return;
                }
            }
            if (open)
                open = writeAll(next);
        }
    }
};

FakeBoard::FakeBoard(QHostAddress address, quint16 port)
    : address_(std::move(address)), requestedPort_(port), context_(std::make_unique<QObject>())
{
}

FakeBoard::~FakeBoard()
{
    stopFastFlood();
    for (auto& client : clients_)
        if (client->socket)
            client->socket->abort();
    // A board drops what it cannot parse: the test that made the program send it fails.
    if (!malformed_.isEmpty() && testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << "the board received lines that are neither \"hi\" nor a JSON object:\n"
                      << malformed_.join('\n').toStdString();
}

bool FakeBoard::listen()
{
    if (server_)
        return server_->isListening();
    server_ = new QTcpServer(context_.get());
    QObject::connect(server_, &QTcpServer::newConnection, context_.get(), [this] { accept(); });
    return server_->listen(address_, requestedPort_);
}

void FakeBoard::stopListening()
{
    if (server_)
        server_->close();
}

quint16 FakeBoard::port() const
{
    return server_ ? server_->serverPort() : requestedPort_;
}

void FakeBoard::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(context_.get());
        ++accepted_;
        auto client = std::make_unique<Client>();
        client->socket = socket;
        Client* raw = client.get();
        clients_.push_back(std::move(client));
        QObject::connect(socket, &QTcpSocket::readyRead, context_.get(), [this, raw] { readFrom(*raw); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (script_.greetAtOnce)
            greet(*raw);
    }
}

void FakeBoard::greet(Client& client)
{
    if (!script_.sendAuthentication || client.authenticationSent)
        return;
    client.authenticationSent = true;
    writeTo(client, QJsonDocument(QJsonObject{{"type", kConnectPasswordType}, {"cmd", "authentication"}, {"action", script_.askPassword}})
                            .toJson(QJsonDocument::Compact)
                        + '\n');
}

bool FakeBoard::hasClient() const
{
    for (const auto& client : clients_)
        if (client->socket && client->socket->state() == QAbstractSocket::ConnectedState)
            return true;
    return false;
}

FakeBoard::Client* FakeBoard::newest()
{
    for (auto it = clients_.rbegin(); it != clients_.rend(); ++it)
        if ((*it)->socket && (*it)->socket->state() == QAbstractSocket::ConnectedState)
            return it->get();
    return nullptr;
}

void FakeBoard::readFrom(Client& client)
{
    if (!client.socket)
        return;
    client.pending += client.socket->readAll();
    qsizetype newline;
    while ((newline = client.pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(client.pending.left(newline));
        client.pending.remove(0, newline + 1);
        handleLine(client, line);
    }
}

void FakeBoard::handleLine(Client& client, const QString& line)
{
    lines_.append(line);
    if (script_.linesAreMessages && line != QLatin1String("hi") && !QJsonDocument::fromJson(line.toUtf8()).isObject())
        malformed_.append(line);
    if (script_.onLine)
        script_.onLine(line);
    if (line == QLatin1String("hi")) {
        if (!script_.answerHi)
            return;
        QPointer<QTcpSocket> socket = client.socket;
        auto answer = [this, &client, socket, weak = std::weak_ptr<bool>(alive_)] {
            if (!weak.lock() || !socket)
                return;
            writeTo(client, "ack\n");
            greet(client);
        };
        if (script_.ackDelay.count() > 0)
            Clock::shared().schedule(script_.ackDelay, Duration(0), std::move(answer));
        else
            answer();
        return;
    }
    const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
    // Whatever the client sends as a password must never show up in what the run leaves behind.
    if (message.value("password").isString())
        noteSecret(message.value("password").toString());
    if (message.value("type").toString() == QLatin1String(kConnectPasswordType)
        && message.value("cmd").toString() == QLatin1String("request") && client.socket) {
        const bool accepted = message.value("password").toString() == script_.password;
        writeTo(client, QJsonDocument(QJsonObject{{"type", kConnectPasswordType},
                                                  {"cmd", "response"},
                                                  {"result", accepted ? "success" : "fail"}})
                                .toJson(QJsonDocument::Compact) +
                            '\n');
        return;
    }
    if (message.value("type").toString() == QLatin1String("clientInfo") && script_.answerClientInfo && client.socket) {
        const QString clientIP = client.socket->peerAddress().toString();
        QJsonObject hostInfo{{"type", kHostInfoType}, {"ifpName", script_.name}, {"clientIP", clientIP}};
        if (!script_.uid.isEmpty())
            hostInfo.insert("uid", script_.uid);
        if (script_.matchCode)
            hostInfo.insert("matchCode", *script_.matchCode);
        for (auto it = script_.hostInfoExtras.begin(); it != script_.hostInfoExtras.end(); ++it)
            hostInfo.insert(it.key(), it.value());
        writeTo(client, QJsonDocument(hostInfo).toJson(QJsonDocument::Compact) + '\n');
    }
}

void FakeBoard::writeTo(Client& client, const QByteArray& bytes)
{
    if (!client.socket)
        return;
    if (fastFlood_ && fastFlood_->socket == client.socket) {
        std::lock_guard lock(fastFlood_->mutex);
        if (!fastFlood_->done) {
            fastFlood_->between += bytes;
            return;
        }
    }
    client.socket->write(bytes);
    client.socket->flush();
}

std::vector<QJsonObject> FakeBoard::messages(const QString& type) const
{
    std::vector<QJsonObject> found;
    for (const auto& line : lines_) {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        if (message.value("type").toString() == type)
            found.push_back(message);
    }
    return found;
}

bool FakeBoard::waitForLine(const QString& line, int timeoutMs) const
{
    return waitUntil([&] { return lines_.contains(line); }, timeoutMs);
}

bool FakeBoard::waitForLineCount(int count, int timeoutMs) const
{
    return waitUntil([&] { return lines_.size() >= count; }, timeoutMs);
}

bool FakeBoard::waitForKeepalives(int count, int timeoutMs) const
{
    const int before = this->count(QStringLiteral("hi"));
    return waitUntil([&] { return this->count(QStringLiteral("hi")) >= before + count; }, timeoutMs);
}

bool FakeBoard::waitForClient(int timeoutMs) const
{
    return waitUntil([&] { return hasClient(); }, timeoutMs);
}

bool FakeBoard::waitForNoClient(int timeoutMs) const
{
    return waitUntil([&] { return !hasClient(); }, timeoutMs);
}

void FakeBoard::sendLine(const QString& line)
{
    sendRaw(line.toUtf8() + '\n');
}

void FakeBoard::sendJson(const QJsonObject& message)
{
    sendRaw(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

void FakeBoard::sendRaw(const QByteArray& bytes)
{
    if (Client* client = newest())
        writeTo(*client, bytes);
}

void FakeBoard::flood(const QByteArray& unit, qint64 total)
{
    Client* client = newest();
    if (!client || unit.isEmpty())
        return;
    stopFastFlood();
    floodUnit_ = unit;
    floodLeft_ = total;
    floodWritten_ = 0;
    floodSocket_ = client->socket;
    QObject::connect(floodSocket_, &QTcpSocket::bytesWritten, context_.get(), [this] { refillFlood(); });
    refillFlood();
}

void FakeBoard::floodAtFullSpeed(const QByteArray& unit, qint64 total)
{
    Client* client = newest();
    if (!client || unit.isEmpty())
        return;
    stopFastFlood();
    auto flood = std::make_unique<FastFlood>();
    flood->fd = ::dup(static_cast<int>(client->socket->socketDescriptor()));
    if (flood->fd < 0)
        return;
    flood->socket = client->socket;
    // Whatever the socket still holds goes first.
    client->socket->flush();
    flood->thread = std::thread([raw = flood.get(), unit, total] { raw->run(unit, total); });
    fastFlood_ = std::move(flood);
}

void FakeBoard::stopFastFlood()
{
    fastFlood_.reset();
}

bool FakeBoard::isFlooding() const
{
    return floodLeft_ > 0 || (fastFlood_ && !fastFlood_->done);
}

qint64 FakeBoard::floodWritten() const
{
    return fastFlood_ ? fastFlood_->written.load() : floodWritten_;
}

void FakeBoard::refillFlood()
{
    constexpr qint64 kAhead = 1024 * 1024;
    constexpr qint64 kChunk = 256 * 1024;
    if (!floodSocket_ || floodSocket_->state() != QAbstractSocket::ConnectedState) {
        floodLeft_ = 0;
        return;
    }
    // Whole repeats only: an "ack" written in between must not land inside a line.
    const qint64 repeats = std::max<qint64>(1, kChunk / floodUnit_.size());
    while (floodLeft_ > 0 && floodSocket_->bytesToWrite() < kAhead) {
        const qint64 count = std::min(repeats, (floodLeft_ + floodUnit_.size() - 1) / floodUnit_.size());
        const QByteArray chunk = floodUnit_.repeated(count).left(floodLeft_);
        floodSocket_->write(chunk);
        floodLeft_ -= chunk.size();
        floodWritten_ += chunk.size();
    }
}

void FakeBoard::closeClient()
{
    stopFastFlood();
    if (Client* client = newest())
        client->socket->disconnectFromHost();
}

void FakeBoard::abortClient()
{
    stopFastFlood();
    if (Client* client = newest())
        client->socket->abort();
}

} // namespace lc::test
