// Lines per second through the control channel's framing and dispatch, and the memory a flood holds.

#include "app/channel/LineFramer.h"
#include "app/channel/SocketManager.h"

#include "platform/foundation/Log.h"

#include "FakeBoard.h"
#include "TestUtil.h"

#include "support/BenchTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace lc;

namespace {

constexpr double kSessionLinesGoal = 1e6;
constexpr qint64 kFloodGrowthGoalBytes = 16 * 1024 * 1024;

QByteArray jsonLines(int count)
{
    QByteArray stream;
    for (int i = 0; i < count; ++i)
        stream += "{\"type\":\"hostTouch\",\"action\":\"move\",\"x\":" + QByteArray::number(i % 1920) +
                  ",\"y\":" + QByteArray::number(i % 1080) + "}\nack\n";
    return stream;
}

qint64 residentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Framing alone, reads of 64 KiB as the socket delivers them.
void framingLinesPerSecond(benchmark::State& state)
{
    const QByteArray stream = jsonLines(20000);
    qint64 lines = 0;
    qint64 acks = 0;
    LineFramer framer({.ack = [&] { ++acks; }, .line = [&](QString line) { lines += !line.isEmpty(); }, .dropped = {}});
    for (auto _ : state) {
        for (qsizetype offset = 0; offset < stream.size(); offset += 64 * 1024)
            framer.feed(stream.constData() + offset, std::min<qsizetype>(64 * 1024, stream.size() - offset));
    }
    state.SetItemsProcessed(lines + acks);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.size());
}
BENCHMARK(framingLinesPerSecond)->Unit(benchmark::kMillisecond);

bool isBenchLine(const QString& line)
{
    return line.startsWith(QLatin1String("{\"type\":\"hostTouch\""));
}

// The reference: a plain Qt reader on the main thread, cutting the same stream into a QString per line.
double plainQtReaderLinesPerSecond(const QByteArray& stream, int lines, int rounds)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return -1;
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!test::waitUntil([&] { return server.hasPendingConnections(); }))
        return -1;
    std::unique_ptr<QTcpSocket> writer(server.nextPendingConnection());
    QByteArray pending;
    int counted = 0;
    QObject::connect(&reader, &QTcpSocket::readyRead, [&] {
        pending += reader.readAll();
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
            const QString line = QString::fromUtf8(pending.constData() + start, end - start);
            counted += isBenchLine(line);
        }
        pending.remove(0, start);
    });
    const auto begin = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        counted = 0;
        writer->write(stream);
        if (!test::waitUntil([&] { return counted >= lines; }, 20000))
            return -1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return static_cast<double>(lines) * rounds / seconds;
}

// From the board's socket to the dispatcher on the main queue, over loopback.
void sessionLinesPerSecond(benchmark::State& state)
{
    constexpr int kLines = 20000;
    const QByteArray stream = jsonLines(kLines);
    test::FakeBoard board;
    board.listen();
    SocketManager session;
    int dispatched = 0;
    // Only the benchmark's own lines count: the board adds lines of its own (its answer to the client's
    // "hi" every 4 s) whenever it likes.
    session.setLineHandler([&](const QString& line) { dispatched += isBenchLine(line); });
    session.advance(ConnectionEvent::attemptWanted);
    session.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("bench"));
    test::waitUntil([&] { return session.isSocketConnected() && board.hasClient(); });
    // Admitted, as far as this measurement cares: no handshake watch ends the session.
    session.advance(ConnectionEvent::attemptSettled);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        dispatched = 0;
        board.sendRaw(stream);
        if (!test::waitUntil([&] { return dispatched >= kLines; }, 20000)) {
            state.SkipWithError("lines lost");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    session.disconnect();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.size());
    const double ours = static_cast<double>(state.iterations()) * kLines / seconds;
    const double reference = plainQtReaderLinesPerSecond(stream, kLines, static_cast<int>(state.iterations()));
    lc::bench::reportRow("sessionLinesPerSecond", ours, reference, "plain Qt reader, QString per line",
                         lc::bench::Goal::oursAtLeast(kSessionLinesGoal));
}
BENCHMARK(sessionLinesPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// 1 MB without a line end: what the framer holds at its peak, and what the whole process grows by when the
// board floods the session with it.
void floodMemory(benchmark::State& state)
{
    const QByteArray flood(1000 * 1000, 'x');
    qsizetype framerPeak = 0;
    for (auto _ : state) {
        LineFramer framer({});
        for (qsizetype offset = 0; offset < flood.size(); offset += 64 * 1024) {
            framer.feed(flood.constData() + offset, std::min<qsizetype>(64 * 1024, flood.size() - offset));
            framerPeak = std::max(framerPeak, framer.heldBytes());
        }
    }

    test::FakeBoard board;
    board.listen();
    SocketManager session;
    session.advance(ConnectionEvent::attemptWanted);
    session.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("bench"));
    test::waitUntil([&] { return session.isSocketConnected() && board.hasClient(); });
    session.advance(ConnectionEvent::attemptSettled);
    const qint64 before = residentBytes();
    for (int i = 0; i < 8; ++i)
        board.sendRaw(flood);
    test::waitUntil([] { return false; }, 500);
    const qint64 after = residentBytes();
    session.disconnect();

    state.counters["framerPeakHeldBytes"] = static_cast<double>(framerPeak);
    state.counters["processGrowthBytesFor8MBFlood"] = static_cast<double>(after - before);
    lc::bench::reportRow("floodProcessGrowthBytesFor8MB", static_cast<double>(after - before), -1, "none",
                         lc::bench::Goal::oursAtMost(kFloodGrowthGoalBytes));
}
BENCHMARK(floodMemory)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
