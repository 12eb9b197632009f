#pragma once

// What the pages of the network test share: the result table of the current run, the ping with the
// system's tool, and the datagram that takes a board out of test mode (and its siblings).

#include "app/nettest/NetworkTestResult.h"
#include "app/nettest/PingResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lc {

class UdpSocket;

inline constexpr char kNetworkTestType[] = "lumacaster2_network_test";
inline constexpr char kNetworkTestStart[] = "start";
inline constexpr char kNetworkTestStop[] = "stop";
inline constexpr char kNetworkTestSyn[] = "syn";
inline constexpr char kNetworkTestReady[] = "ready";
inline constexpr char kNetworkTestInuse[] = "inuse";
inline constexpr char kNetworkTestAck[] = "ack";

// {"type":"lumacaster2_network_test","port":<port>,"action":<action>} as compact UTF-8 JSON.
QByteArray networkTestDatagram(int port, const QString& action);

class NetworkTestManger {
public:
    // Where the pages find what they reach; tests replace entries.
    struct Environment {
        // The board's test-mode port.
        quint16 testPort = 20002;
        // The ping tool; found on the path when empty.
        QString pingProgram;
        // Echo requests of the ping page.
        int pingCount = 20;
        // The probed UDP ports, first and last included.
        int firstProbePort = 65435;
        int lastProbePort = 65535;
        // Where the port page's discovery word goes.
        QString broadcastAddress = QStringLiteral("255.255.255.255");
        // The test file's folder; the user's Downloads folder when empty.
        QString downloadFolder;
        // The most of the test file that is written: a board that sends more fails the test and leaves
        // no file, so that no board can fill the disk through it. 1 GiB takes 8 s at 1 Gbit/s.
        qint64 testFileLimitBytes = qint64(1) << 30;
    };
    static Environment& environment();

    static NetworkTestManger& shared();

    // Main thread only: every page reads and writes it there.
    QList<NetworkTestResult> resultArray;
    // The last ping and the last download speed (megabits of 1,048,576 bits per second); main thread.
    std::optional<PingResult> networkTestPingResult;
    double networkTestDownloadSpeed = 0.0;

    // Runs "ping -c <count> <host>" and reads its summary; blocks until the tool ends or runs out of
    // its time (count seconds and a margin), when it is stopped. Nothing when it cannot be started or its
    // output is not UTF-8. Never call it on the main thread.
    std::optional<PingResult> ping(const QString& host, int count);
    // The longest a ping of `count` requests may run.
    static std::chrono::milliseconds pingTimeLimit(int count);

    // Sends one network-test datagram to host:port from a new socket; true when it was sent.
    bool sendStartTest(const QString& ipAddress, int port, const QString& action);

private:
    NetworkTestManger();
    ~NetworkTestManger();

    std::unique_ptr<UdpSocket> udpClient_;
};

} // namespace lc
