#pragma once

// A one-page HTTP server on loopback: answers every request with the same body, or, when silent, takes
// the connection and never answers (a board that stopped responding).

#include <QByteArray>
#include <QTcpServer>

namespace lc::test {

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(QByteArray body = {}, QByteArray contentType = "application/octet-stream");
    bool listen();
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path) const;
    void setSilent(bool silent) { silent_ = silent; }
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray body_;
    QByteArray contentType_;
    bool silent_ = false;
    int requests_ = 0;
};

} // namespace lc::test
