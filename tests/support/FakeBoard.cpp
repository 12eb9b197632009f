#include "FakeBoard.h"

#include "TestUtil.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace lc::test {

struct FakeBoard::Client {
    QPointer<QTcpSocket> socket;
    QByteArray pending;
    bool authenticationSent = false;
};

FakeBoard::FakeBoard(QHostAddress address, quint16 port)
    : address_(std::move(address)), requestedPort_(port), context_(std::make_unique<QObject>())
{
}

FakeBoard::~FakeBoard()
{
    for (auto& client : clients_)
        if (client->socket)
            client->socket->abort();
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
    }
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
            if (script_.sendAuthentication && !client.authenticationSent) {
                client.authenticationSent = true;
                writeTo(client, QJsonDocument(QJsonObject{{"type", kConnectPasswordType},
                                                          {"cmd", "authentication"},
                                                          {"action", script_.askPassword}})
                                    .toJson(QJsonDocument::Compact) +
                                    '\n');
            }
        };
        if (script_.ackDelay.count() > 0)
            Clock::shared().schedule(script_.ackDelay, Duration(0), std::move(answer));
        else
            answer();
        return;
    }
    const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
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
        writeTo(client, QJsonDocument(hostInfo).toJson(QJsonDocument::Compact) + '\n');
    }
}

void FakeBoard::writeTo(Client& client, const QByteArray& bytes)
{
    if (!client.socket)
        return;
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

void FakeBoard::closeClient()
{
    if (Client* client = newest())
        client->socket->disconnectFromHost();
}

void FakeBoard::abortClient()
{
    if (Client* client = newest())
        client->socket->abort();
}

} // namespace lc::test
