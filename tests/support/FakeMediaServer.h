#pragma once

// The board's media side on loopback: a WebSocket server (the screen, camera and microphone roles) and
// raw TCP listeners (the video and audio streams the client sends). Each records what it received. It
// lives on the thread that makes it (the main thread in tests) and listens on ephemeral ports.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace lc::test {

class FakeWebSocketPeer {
public:
    FakeWebSocketPeer();
    ~FakeWebSocketPeer();
    FakeWebSocketPeer(const FakeWebSocketPeer&) = delete;
    FakeWebSocketPeer& operator=(const FakeWebSocketPeer&) = delete;

    bool listen();
    quint16 port() const;

    int connections() const { return connections_; }
    QStringList texts() const { return texts_; }
    std::vector<QByteArray> binaries() const { return binaries_; }
    // Code of the last close frame a client sent, -1 before one (a connection cut without one leaves it).
    int closeCode() const { return closeCode_; }
    bool hasClient() const;

    // To the newest client.
    void sendText(const QString& text);
    void sendBinary(const QByteArray& bytes);
    // Cuts the newest client's connection without a close frame, as a board that crashed.
    void abortClient();
    // Closes the newest client's connection normally (code 1000).
    void closeClient();

private:
    std::unique_ptr<QWebSocketServer> server_;
    std::vector<QWebSocket*> clients_;
    int connections_ = 0;
    QStringList texts_;
    std::vector<QByteArray> binaries_;
    int closeCode_ = -1;
};

class FakeStreamListener {
public:
    FakeStreamListener();
    ~FakeStreamListener();
    FakeStreamListener(const FakeStreamListener&) = delete;
    FakeStreamListener& operator=(const FakeStreamListener&) = delete;

    bool listen();
    quint16 port() const;

    int connections() const { return static_cast<int>(received_.size()); }
    // Bytes of each accepted connection, in order of acceptance.
    QByteArray received(int connection) const;
    // Whether the client has closed connection `connection`.
    bool closed(int connection) const;
    // Closes every accepted connection from this side, as a board that ends the stream does.
    void closeAll();

    // Cuts a received video stream into payloads (4-byte little-endian length, then the bytes). A stream
    // that ends inside a packet, or a negative length, gives false.
    static bool splitVideoPackets(const QByteArray& stream, std::vector<QByteArray>& payloads);

private:
    std::unique_ptr<QTcpServer> server_;
    std::vector<QTcpSocket*> sockets_;
    std::vector<QByteArray> received_;
    std::vector<bool> closed_;
};

} // namespace lc::test
