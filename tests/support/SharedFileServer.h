#pragma once

// The board's shared files on loopback (cpp-httplib on threads of its own): each path answers with a
// status and a body, generated or given, and can stall part way through (the headers and some bytes sent,
// then nothing while the connection stays open), as a board whose app hangs does.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace lc::test {

class SharedFileServer {
public:
    struct File {
        int status = 200;
        // The body; when `generatedBytes` is not negative, that many bytes of pattern() instead.
        QByteArray body;
        qint64 generatedBytes = -1;
        // After this many bytes of the body the answer stops sending and holds the connection open.
        qint64 stallAfterBytes = -1;
        // A redirect to this address (status 302) instead of a body.
        QString location;
        // A body without a length that never ends (chunked), as a disk-filling board sends.
        bool endless = false;

        static File generated(qint64 bytes, qint64 stallAfter = -1) { return {200, {}, bytes, stallAfter, {}, false}; }
        static File bytes(QByteArray body, int status = 200) { return {status, std::move(body), -1, -1, {}, false}; }
        static File redirect(QString to) { return {302, {}, -1, -1, std::move(to), false}; }
        static File neverEnding() { return {200, {}, -1, -1, {}, true}; }
    };

    SharedFileServer();
    ~SharedFileServer();
    SharedFileServer(const SharedFileServer&) = delete;
    SharedFileServer& operator=(const SharedFileServer&) = delete;

    // On `address` (any of loopback's: 127.0.0.2 stands for another computer than the board's).
    bool start(const QString& address = QStringLiteral("127.0.0.1"));
    // Ends every answer, stalled ones too.
    void stop();
    // "http://<address>:<port><path>"
    QString url(const QString& path) const;
    // A path is the request's target exactly as the client sends it: percent escapes are not decoded, so
    // "/a%2Fb" and "/a/b" name different files.
    void serve(const QString& path, File file);
    int requests(const QString& path) const;
    // Every request's target as it came on the wire ("/a%20b?x=1"), in order.
    QStringList targets() const;
    // Bytes sent of all bodies so far.
    qint64 bytesSent() const { return bytesSent_.load(); }

    // The generated body: byte i is (i * 31 + 7) mod 251, so that any misplaced or lost block shows.
    static QByteArray pattern(qint64 offset, qint64 length);
    // The most a TCP connection on this machine holds on its way, in the sender's and the receiver's
    // buffers (the largest sizes the system lets them grow to): what the server may have written that
    // its client never read.
    static qint64 socketBufferBytes();

private:
    struct Server;
    std::unique_ptr<Server> server_;
    int port_ = 0;
    QString address_;
    QStringList targets_;
    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::map<std::string, int> requests_;
    std::atomic<qint64> bytesSent_{0};
};

} // namespace lc::test
