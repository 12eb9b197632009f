#pragma once

// What one run of the system's ping tool found, read from its closing summary.

#include <QString>

#include <cstdint>

namespace lc {

struct PingResult {
    QString host;
    std::int64_t packetsSent = 0;
    std::int64_t packetsReceived = 0;
    double packetsLost = 0;       // the loss figure of the summary, a percentage
    double packetLossPercent = 0; // the same percentage, for the log
    double minTime = 0;           // milliseconds
    double avgTime = 0;
    double maxTime = 0;
    double jitter = 0; // half the standard deviation of the round-trip times
    // False when the output held no packet summary: the tool failed or was stopped, and nothing above
    // was measured.
    bool hasSummary = false;

    // Reads the summary of iputils ping ("3 packets transmitted, 3 received, 0% packet loss" and
    // "rtt min/avg/max/mdev = ...") and of the BSD form ("... 3 packets received, 0.0% packet loss" and
    // "round-trip min/avg/max/stddev = ..."). Counts that do not fit read as 0.
    static PingResult parse(const QString& output, const QString& host);
};

} // namespace lc
