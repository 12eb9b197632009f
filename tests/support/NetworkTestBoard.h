#pragma once

// A board in test mode for the network test, in a network of its own: a thread of the test process is
// moved into a new network namespace, the test network's far veth end (lc-test1) goes with it and gets
// 10.201.0.2, and the board's listeners run there on their real ports, so that the client in the test's
// own network (10.201.0.1) binds the same port numbers without a clash and broadcasts reach the board
// over the link. Call enterPrivateNetwork() first.
//
// It answers the discovery word and "start" on UDP 20002, "syn" probes on the UDP ports it is told,
// "hi" with "ack" on TCP 8888, serves /getuuid and /android on HTTP 8080 (the test file paced to a set
// rate), accepts connections on the other TCP ports it is told, and records every network-test
// datagram it receives.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace lc::test {

class NetworkTestBoard {
public:
    static constexpr char kAddress[] = "10.201.0.2";
    static constexpr char kName[] = "Test Board";

    struct Script {
        // The answer to "start": "ready", "inuse", or empty for none; `startReplyPayload` replaces the
        // whole reply when not empty (a datagram that is no answer).
        QString startAnswer = QStringLiteral("ready");
        QByteArray startReplyPayload;
        bool answerDiscovery = true;
        // UDP ports that answer "syn" with "ack"; `ackPortOffset` is added to the port in the answer.
        QSet<int> probePorts;
        int ackPortOffset = 0;
        // TCP ports that accept connections (8888 and 8080 listen whenever they are in it).
        QSet<int> tcpPorts{8888, 8080, 4500, 4501, 8008, 8009, 6788, 6789};
        bool answerHi = true;
        QByteArray uuid = "test-uuid-1";
        // HTTP status and size of the test file, and the pace it is served at.
        int fileStatus = 200;
        qint64 fileBytes = 4 * 1024 * 1024;
        qint64 bytesPerSecond = 4 * 1024 * 1024;
        // Whether the test file's answer says its size (Content-Length) before the body.
        bool announceSize = true;
        // Never answer /getuuid (the request hangs).
        bool silentUuid = false;
    };

    struct Datagram {
        QString action;
        int port = 0;          // the "port" member
        int receivedOn = 0;    // the board port it arrived on
        quint16 fromPort = 0;  // the client's port
    };

    struct Served {
        qint64 bytes = 0;
        qint64 elapsedMs = 0;
        QString uuidAsked;
    };

    NetworkTestBoard();
    explicit NetworkTestBoard(Script script);
    ~NetworkTestBoard();
    NetworkTestBoard(const NetworkTestBoard&) = delete;
    NetworkTestBoard& operator=(const NetworkTestBoard&) = delete;

    // False when the network could not be made.
    bool started() const { return started_; }
    const QString& error() const { return error_; }

    void setScript(const Script& script);
    Script script() const;
    std::vector<Datagram> datagrams() const;
    // Actions received on 20002, in order.
    QStringList testModeActions() const;
    int discoveryWords() const;
    // What the last request for the test file was served (the file's address asked, the bytes sent);
    // nothing when it was never asked since the board started or clearServed().
    Served served() const;
    void clearServed();

    // Announces an AirPlay service that resolves to the board's address (needs the Avahi daemon).
    bool publishAirplay();

    // Used by the board's thread.
    struct Shared;

private:
    class Thread;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Thread> thread_;
    bool started_ = false;
    QString error_;
    QProcess airplayService_;
    QProcess airplayAddress_;
};

} // namespace lc::test
