#pragma once

// The embedded web server from which the board fetches what this computer shares: "/" answers a small
// page, "/images/<name>" a picked picture as JPEG, "/videos/<name>" a picked video with byte ranges,
// "/screenshot/<name>.jpg" a picture made in memory, all looked up in DlnaMediaManager; every other
// name under those three answers 404. Pictures and videos the user picked go only to the board (403 to
// any other computer); previews and thumbnails to whoever has their name (another client shows the
// preview of this computer's cast request). Idle and slow peers never hold up the board's requests
// (FileBodyServer). It listens only on the address from which this computer reaches
// the board (the address the board's route leads back to), on port 8080 unless the setting
// "mediaServerPort" says otherwise, and answers on threads of its own. A video's bytes go from the file
// to the socket without a copy of ours (FileBodyServer); a picture is encoded once for its registration.
// Start and stop on the main thread.

#include <QHostAddress>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>

namespace lc {

class FileBodyServer;

class WebServer {
public:
    static constexpr quint16 kDefaultPort = 8080;

    static WebServer& shared();
    ~WebServer();

    bool isRunning() const;
    // Starts it when it does not run, or moves it when the board is now reached from another address.
    void ensureRunning();
    // Starts on `address` and `port` (0: any free port); false when it cannot listen there.
    bool start(const QHostAddress& address, quint16 port);
    void stop();

    // "http://<address>:<port>/" while running, else the empty text. Any thread.
    QString url() const;
    // The board's address, the one computer the picked files go to (ensureRunning() takes the connected
    // board's); none: any computer that reaches the server. Any thread.
    QHostAddress board() const;
    void setBoard(const QHostAddress& board);

private:
    WebServer() = default;
    static QHostAddress addressTowardsBoard();
    static quint16 configuredPort();

    mutable std::mutex lock_;
    std::unique_ptr<FileBodyServer> server_;
    std::thread thread_;
    QString url_;
    QHostAddress address_;
    QHostAddress board_;
};

} // namespace lc
