// Lines per second through the control channel's framing, dispatch and logging, the memory a flood holds, and
// how late the keepalive goes out while a board floods the channel as fast as the network carries it.

#include "app/channel/LineFramer.h"
#include "app/channel/SocketManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "TestUtil.h"

#include "support/BenchTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace lc;

namespace {

constexpr double kSessionLinesGoal = 1e6;
constexpr qint64 kFloodGrowthGoalBytes = 16 * 1024 * 1024;
constexpr double kHiLatenessGoalMs = 500;
constexpr double kFloodResidentGoalMB = 100;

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
    LineFramer framer({.ack = [&] { ++acks; }, .line = [&](QByteArrayView line) { lines += !line.isEmpty(); }, .dropped = {}});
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

double linesPerSecond(int lines, std::chrono::steady_clock::time_point begin)
{
    return lines / std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The reference: a plain Qt reader on the main thread, cutting the same stream into a QString per line.
class PlainQtReader {
public:
    PlainQtReader()
    {
        if (!server_.listen(QHostAddress::LocalHost))
            return;
        reader_.connectToHost(QHostAddress::LocalHost, server_.serverPort());
        if (!test::waitUntil([&] { return server_.hasPendingConnections(); }))
            return;
        writer_.reset(server_.nextPendingConnection());
        QObject::connect(&reader_, &QTcpSocket::readyRead, [this] {
            pending_ += reader_.readAll();
            qsizetype start = 0;
            for (qsizetype end; (end = pending_.indexOf('\n', start)) >= 0; start = end + 1) {
                const QString line = QString::fromUtf8(pending_.constData() + start, end - start);
                counted_ += isBenchLine(line);
            }
            pending_.remove(0, start);
        });
    }

    // Lines per second for one pass of `stream`, -1 when they do not all arrive.
    double round(const QByteArray& stream, int lines)
    {
        if (!writer_)
            return -1;
        counted_ = 0;
        const auto begin = std::chrono::steady_clock::now();
        writer_->write(stream);
        if (!test::waitUntil([&] { return counted_ >= lines; }, 20000))
            return -1;
        return linesPerSecond(lines, begin);
    }

private:
    QTcpServer server_;
    QTcpSocket reader_;
    std::unique_ptr<QTcpSocket> writer_;
    QByteArray pending_;
    int counted_ = 0;
};

// The program's own logger, as the program sets it up: its level, its console and a log folder.
class ProgramLogger {
public:
    ProgramLogger() { Log::setup(folder_.path().toStdString()); }
    ~ProgramLogger()
    {
        Log::setupConsoleOnly();
        Log::logger().set_level(spdlog::level::err);
    }

private:
    QTemporaryDir folder_;
};

// From the board's socket through the framing, the dispatcher's handle() and the program's logger to the
// windows' notification, on the main queue over loopback, in turns with the plain Qt reader.
void sessionLinesPerSecond(benchmark::State& state)
{
    constexpr int kLines = 100000;
    const QByteArray stream = jsonLines(kLines);
    const ProgramLogger logger;
    test::FakeBoard board;
    // The board admits the session as soon as it connects: before that the channel drops every message
    // but the handshake's, and a round would wait for lines it never passes on.
    board.script().greetAtOnce = true;
    board.listen();
    SocketManager session;
    // Only the benchmark's own lines count: the board adds lines of its own (its answer to the client's
    // "hi" every 4 s) whenever it likes. The windows receive every type the channel does not handle itself.
    int dispatched = 0;
    Observations observations;
    observations.add(QStringLiteral("ReceiveSocketMessage"), [&](const Notification& notification) {
        dispatched += notification.userInfo.value(QStringLiteral("type")).toString() == QLatin1String("hostTouch");
    });
    session.advance(ConnectionEvent::attemptWanted);
    session.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("bench"));
    test::waitUntil([&] { return session.isSocketConnected() && board.hasClient(); });
    if (!test::waitForAdmission(session)) {
        state.SkipWithError("the board did not admit the session");
        return;
    }
    PlainQtReader plain;
    std::optional<lc::bench::Alternated> measured;
    for (auto _ : state) {
        measured = lc::bench::alternate(
            "board lines through the session, lines per second",
            [&] {
                dispatched = 0;
                const auto begin = std::chrono::steady_clock::now();
                board.sendRaw(stream);
                if (!test::waitUntil([&] { return dispatched >= kLines; }, 60000))
                    return -1.0;
                return linesPerSecond(kLines, begin);
            },
            [&] { return plain.round(stream, kLines); });
    }
    session.disconnect();
    if (!measured) {
        state.SkipWithError("no round measured both sides");
        return;
    }
    state.counters["oursLinesPerSecond"] = measured->ours;
    state.counters["plainQtLinesPerSecond"] = measured->reference;
    lc::bench::reportRow("sessionLinesPerSecond (dispatcher and logger)", *measured, "plain Qt reader, QString per line",
                         lc::bench::Goal::oursAtLeast(kSessionLinesGoal));
}
BENCHMARK(sessionLinesPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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

// What a board flooding at full speed does to the session: the highest resident size during the flood and
// after it, and how late each "hi" reaches the board (against the first one and the 4 s interval).
// The reference is the same session at rest for the same time.
struct FloodRun {
    double latestHiMs = 0;
    double peakResidentMB = 0;
    double afterResidentMB = 0;
    int his = 0;
};

FloodRun runSession(qint64 floodBytes, std::chrono::milliseconds atRest)
{
    FloodRun run;
    test::FakeBoard board;
    board.listen();
    std::vector<std::chrono::steady_clock::time_point> his;
    board.script().onLine = [&](const QString& line) {
        if (line == QLatin1String("hi"))
            his.push_back(std::chrono::steady_clock::now());
    };
    SocketManager session;
    session.advance(ConnectionEvent::attemptWanted);
    session.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("bench"));
    test::waitUntil([&] { return session.isSocketConnected() && board.hasClient(); });
    session.advance(ConnectionEvent::attemptSettled);
    // Lines the windows get: each one a message for them, as a media player's position would be.
    const QByteArray unit = QByteArray("{\"type\":\"mediaPlaybackTime\",\"time\":5678,\"note\":\"") + QByteArray(1000, 'n') + "\"}\n";
    double peak = static_cast<double>(residentBytes());
    const auto sample = [&] { peak = std::max(peak, static_cast<double>(residentBytes())); };
    if (floodBytes > 0) {
        board.floodAtFullSpeed(unit, floodBytes / unit.size() * unit.size());
        test::waitUntil([&] {
            sample();
            return !board.isFlooding();
        }, 600000);
        // What the channel still holds is handled before the session counts as at rest again.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        test::waitUntil([&] {
            sample();
            return std::chrono::steady_clock::now() > end;
        }, 5000);
    } else {
        test::waitUntil([&] {
            sample();
            return false;
        }, static_cast<int>(atRest.count()));
    }
    run.peakResidentMB = peak / (1024 * 1024);
    run.afterResidentMB = static_cast<double>(residentBytes()) / (1024 * 1024);
    // Each "hi" against its time: the first one's, and the interval after it for each one since.
    for (size_t i = 1; i < his.size(); ++i) {
        const double since = std::chrono::duration<double, std::milli>(his[i] - his[0]).count();
        run.latestHiMs = std::max(run.latestHiMs, since - static_cast<double>(i) * SocketManager::sendHiInterval * 1000);
    }
    run.his = static_cast<int>(his.size());
    session.disconnect();
    return run;
}

void floodAtFullSpeed(benchmark::State& state)
{
    FloodRun flood;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        flood = runSession(3072ll * 1024 * 1024, {});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    const FloodRun rest = runSession(0, took / std::max<int64_t>(1, state.iterations()));
    state.counters["hisDuringFlood"] = flood.his;
    lc::bench::reportRow("floodLatestHiMs", flood.latestHiMs, rest.latestHiMs, "the same session at rest",
                         lc::bench::Goal::oursAtMost(kHiLatenessGoalMs));
    lc::bench::reportRow("floodPeakResidentMB", flood.peakResidentMB, rest.peakResidentMB, "the same session at rest",
                         lc::bench::Goal::oursAtMost(kFloodResidentGoalMB));
    lc::bench::reportRow("floodResidentAfterMB", flood.afterResidentMB, rest.afterResidentMB, "the same session at rest",
                         lc::bench::Goal::oursAtMost(kFloodResidentGoalMB));
}
BENCHMARK(floodAtFullSpeed)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
