#pragma once

// A board on loopback for tests and for lumacaster2-board-sim: a real TCP peer that speaks the control
// channel (one line per message, "ack" for every "hi", the board's side of the handshake), records every
// line it receives and can be scripted to misbehave. It lives on the thread that creates it (the main
// thread in tests) and times its delays with lc::Clock, so a ManualClock drives it too.

#include "platform/foundation/Clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace lc::test {

class FakeBoard {
public:
    struct Script {
        // Answer every "hi" with "ack".
        bool answerHi = true;
        // Time between a "hi" and its "ack".
        Duration ackDelay{0};
        // After the first "ack" of a connection, send the board's "connectPassword" message.
        bool sendAuthentication = true;
        // Whether that message asks for the pairing code ("action" true).
        bool askPassword = false;
        // Send it as soon as a client connects instead of after the first "ack": the handshake then ends
        // at once, and a test can speak for the board to an admitted session without moving time.
        bool greetAtOnce = false;
        // The code the board accepts in a "connectPassword" request; it answers "success" or "fail".
        QString password = QStringLiteral("1234");
        // Answer "clientInfo" with "hostInfo" carrying the client's address.
        bool answerClientInfo = true;
        QString name = QStringLiteral("Board Sim");
        // The board's own id in "hostInfo"; none when empty.
        QString uid;
        // More keys of "hostInfo" (what the board supports, its orientation, ...).
        QJsonObject hostInfoExtras;
        // The protocol generation "hostInfo" announces; none when unset.
        std::optional<qint64> matchCode;
        // Called with every line received, after it was recorded.
        std::function<void(const QString& line)> onLine;
        // Every line is a message ("hi" or a JSON object), as the program writes them; a test of the
        // transport below the messages writes any text.
        bool linesAreMessages = true;
    };

    static constexpr const char* kHostInfoType = "hostInfo";
    static constexpr const char* kConnectPasswordType = "connectPassword";

    // Port 0 picks a free port; see port() after listen().
    explicit FakeBoard(QHostAddress address = QHostAddress::LocalHost, quint16 port = 0);
    ~FakeBoard();
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    bool listen();
    void stopListening();
    quint16 port() const;
    QHostAddress address() const { return address_; }
    Script& script() { return script_; }

    // What was received: every complete line of every connection, in order.
    QStringList lines() const { return lines_; }
    // The lines that were neither "hi" nor a JSON object. A test that ends with any fails, unless its
    // lines are not messages (Script::linesAreMessages).
    QStringList malformedLines() const { return malformed_; }
    int count(const QString& line) const { return static_cast<int>(lines_.count(line)); }
    // Lines whose JSON "type" is `type`.
    std::vector<QJsonObject> messages(const QString& type) const;
    int connectionsAccepted() const { return accepted_; }
    bool hasClient() const;

    // Waits (processing events) for a condition on what was received; false on time-out.
    bool waitForLine(const QString& line, int timeoutMs = 20000) const;
    bool waitForLineCount(int count, int timeoutMs = 20000) const;
    bool waitForClient(int timeoutMs = 20000) const;
    // Waits for `count` more keepalive "hi" lines. The program writes in order: once the second has come,
    // whatever it wrote before the moment of the call has come too.
    bool waitForKeepalives(int count = 2, int timeoutMs = 20000) const;
    bool waitForNoClient(int timeoutMs = 20000) const;

    // Writes to the newest client: a line gets its "\n"; raw bytes go as they are, flushed at once.
    void sendLine(const QString& line);
    void sendJson(const QJsonObject& message);
    void sendRaw(const QByteArray& bytes);
    // Writes `total` bytes to the newest client as repeats of `unit`, never more than about a megabyte
    // ahead of what the socket has handed on, so that the board's own buffers stay small. Answers to "hi"
    // go out between two repeats. Returns at once; isFlooding() tells when it is over.
    void flood(const QByteArray& unit, qint64 total);
    // The same at full speed, as a board's own process would: a thread writes as fast as the connection
    // takes the bytes, whatever this thread is doing. Answers to "hi" still go out between two repeats.
    void floodAtFullSpeed(const QByteArray& unit, qint64 total);
    bool isFlooding() const;
    qint64 floodWritten() const;
    // Closes the newest client's connection (end of stream), or resets it.
    void closeClient();
    void abortClient();

private:
    struct Client;
    void accept();
    void readFrom(Client& client);
    void handleLine(Client& client, const QString& line);
    // The board's first handshake message, once per connection.
    void greet(Client& client);
    void writeTo(Client& client, const QByteArray& bytes);
    Client* newest();
    void refillFlood();
    void stopFastFlood();
    struct FastFlood;

    QHostAddress address_;
    quint16 requestedPort_;
    Script script_;
    std::unique_ptr<QObject> context_;
    QTcpServer* server_ = nullptr;
    std::vector<std::unique_ptr<Client>> clients_;
    QStringList lines_;
    QStringList malformed_;
    int accepted_ = 0;
    QByteArray floodUnit_;
    qint64 floodLeft_ = 0;
    qint64 floodWritten_ = 0;
    QPointer<QTcpSocket> floodSocket_;
    std::unique_ptr<FastFlood> fastFlood_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lc::test
