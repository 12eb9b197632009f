#include "FakeMediaServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

namespace lc::test {

FakeWebSocketPeer::FakeWebSocketPeer()
    : server_(std::make_unique<QWebSocketServer>(QStringLiteral("FakeBoardMedia"), QWebSocketServer::NonSecureMode))
{
    QObject::connect(server_.get(), &QWebSocketServer::newConnection, server_.get(), [this] {
        while (QWebSocket* client = server_->nextPendingConnection()) {
            ++connections_;
            clients_.push_back(client);
            QObject::connect(client, &QWebSocket::textMessageReceived, client,
                             [this](const QString& text) { texts_.append(text); });
            QObject::connect(client, &QWebSocket::binaryMessageReceived, client,
                             [this](const QByteArray& bytes) { binaries_.push_back(bytes); });
            // Emitted only when a close frame arrived (a cut connection just disconnects); the socket then
            // answers with the code it received.
            QObject::connect(client, &QWebSocket::aboutToClose, client,
                             [this, client] { closeCode_ = client->closeCode(); });
        }
    });
}

FakeWebSocketPeer::~FakeWebSocketPeer()
{
    server_->close();
    for (QWebSocket* client : clients_)
        delete client;
}

bool FakeWebSocketPeer::listen()
{
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeWebSocketPeer::port() const
{
    return server_->serverPort();
}

bool FakeWebSocketPeer::hasClient() const
{
    return !clients_.empty() && clients_.back()->state() == QAbstractSocket::ConnectedState;
}

void FakeWebSocketPeer::sendText(const QString& text)
{
    if (!clients_.empty())
        clients_.back()->sendTextMessage(text);
}

void FakeWebSocketPeer::sendBinary(const QByteArray& bytes)
{
    if (!clients_.empty())
        clients_.back()->sendBinaryMessage(bytes);
}

void FakeWebSocketPeer::abortClient()
{
    if (!clients_.empty())
        clients_.back()->abort();
}

void FakeWebSocketPeer::closeClient()
{
    if (!clients_.empty())
        clients_.back()->close();
}

FakeStreamListener::FakeStreamListener() : server_(std::make_unique<QTcpServer>())
{
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            const auto index = received_.size();
            sockets_.push_back(socket);
            received_.emplace_back();
            closed_.push_back(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, index] { received_[index].append(socket->readAll()); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, index] {
                received_[index].append(socket->readAll());
                closed_[index] = true;
            });
        }
    });
}

FakeStreamListener::~FakeStreamListener()
{
    server_->close();
    for (QTcpSocket* socket : sockets_)
        delete socket;
}

bool FakeStreamListener::listen()
{
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeStreamListener::port() const
{
    return server_->serverPort();
}

QByteArray FakeStreamListener::received(int connection) const
{
    return connection >= 0 && connection < connections() ? received_.at(static_cast<size_t>(connection)) : QByteArray();
}

bool FakeStreamListener::closed(int connection) const
{
    return connection >= 0 && connection < connections() && closed_.at(static_cast<size_t>(connection));
}

void FakeStreamListener::closeAll()
{
    for (QTcpSocket* socket : sockets_)
        socket->abort();
}

bool FakeStreamListener::splitVideoPackets(const QByteArray& stream, std::vector<QByteArray>& payloads)
{
    payloads.clear();
    qsizetype offset = 0;
    while (offset < stream.size()) {
        if (stream.size() - offset < 4)
            return false;
        const qint32 length = qFromLittleEndian<qint32>(stream.constData() + offset);
        offset += 4;
        if (length < 0 || stream.size() - offset < length)
            return false;
        payloads.push_back(stream.mid(offset, length));
        offset += length;
    }
    return true;
}

} // namespace lc::test
