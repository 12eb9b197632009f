#pragma once

// Boards that answer the discovery beacon, for the discovery and home windows' tests.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace lc::test {

// Boards on the test network: hears the discovery beacon on a loopback port of its own and answers it
// with one reply per board.
class BoardResponder {
public:
    explicit BoardResponder(QList<QJsonObject> replies) : replies_(std::move(replies))
    {
        EXPECT_TRUE(socket_.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket_.receiveDatagram();
                ++beacons;
                for (const QJsonObject& reply : replies_)
                    socket_.writeDatagram(QJsonDocument(reply).toJson(QJsonDocument::Compact),
                                          datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
            }
        });
    }
    quint16 port() const { return socket_.localPort(); }
    int beacons = 0;

private:
    QUdpSocket socket_;
    QList<QJsonObject> replies_;
};

// A board's reply that names it with its address and id.
inline QJsonObject hostInfoReply(const QString& name, const QString& ip, const QString& uid)
{
    return {{"type", "hostInfo"}, {"hostName", name}, {"hostIp", ip}, {"uid", uid}};
}

} // namespace lc::test
