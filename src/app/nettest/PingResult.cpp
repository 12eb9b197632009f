#include "app/nettest/PingResult.h"

#include <QRegularExpression>

namespace lc {

namespace {

// Both forms; iputils may add "+N duplicates" or "+N errors" before the loss figure, and a summary with
// errors is the one of a board that cannot be reached, so it must still be read.
const QRegularExpression& packetsExpression()
{
    static const QRegularExpression expression(QStringLiteral(
        R"((\d+) packets transmitted, (\d+) (?:packets )?received,(?: \+\d+ (?:duplicates|errors),)* (\d+\.?\d*)% packet loss)"));
    return expression;
}

const QRegularExpression& timesExpression()
{
    static const QRegularExpression expression(QStringLiteral(
        R"((?:round-trip|rtt) min/avg/max/(?:stddev|mdev) = (\d+\.?\d*)/(\d+\.?\d*)/(\d+\.?\d*)/(\d+\.?\d*) ms)"));
    return expression;
}

std::int64_t count(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? value : 0;
}

double number(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

PingResult PingResult::parse(const QString& output, const QString& host)
{
    PingResult result;
    result.host = host;
    const QRegularExpressionMatch packets = packetsExpression().match(output);
    if (packets.hasMatch()) {
        result.hasSummary = true;
        result.packetsSent = count(packets.captured(1));
        result.packetsReceived = count(packets.captured(2));
        result.packetsLost = number(packets.captured(3));
        result.packetLossPercent = result.packetsLost;
    }
    const QRegularExpressionMatch times = timesExpression().match(output);
    if (times.hasMatch()) {
        result.minTime = number(times.captured(1));
        result.avgTime = number(times.captured(2));
        result.maxTime = number(times.captured(3));
        result.jitter = number(times.captured(4)) * 0.5;
    }
    return result;
}

} // namespace lc
