#pragma once

// The board's shared files on loopback (cpp-httplib on threads of its own): each path answers with a
// status and a body, generated or given, and can stall part way through (the headers and some bytes sent,
// then nothing while the connection stays open), as a board whose app hangs does.

#include <QByteArray>
#include <QString>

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

        static File generated(qint64 bytes, qint64 stallAfter = -1) { return {200, {}, bytes, stallAfter}; }
        static File bytes(QByteArray body, int status = 200) { return {status, std::move(body), -1, -1}; }
    };

    SharedFileServer();
    ~SharedFileServer();
    SharedFileServer(const SharedFileServer&) = delete;
    SharedFileServer& operator=(const SharedFileServer&) = delete;

    bool start();
    // Ends every answer, stalled ones too.
    void stop();
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const;
    // A path is the request's target exactly as the client sends it: percent escapes are not decoded, so
    // "/a%2Fb" and "/a/b" name different files.
    void serve(const QString& path, File file);
    int requests(const QString& path) const;
    // Bytes sent of all bodies so far.
    qint64 bytesSent() const { return bytesSent_.load(); }

    // The generated body: byte i is (i * 31 + 7) mod 251, so that any misplaced or lost block shows.
    static QByteArray pattern(qint64 offset, qint64 length);

private:
    struct Server;
    std::unique_ptr<Server> server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::map<std::string, int> requests_;
    std::atomic<qint64> bytesSent_{0};
};

} // namespace lc::test
