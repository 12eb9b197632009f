// The control channel as the shipped program runs it: a board floods a paired lumacaster2 with one kind of
// line at a time, in turns with a plain reader of a board of its own on the same kind of socket (loopback
// TCP). Each kind is a row: lines the channel handles itself (the board's screen size, the cast parameters,
// a client's rights, the moderator's client list of 1 KB) and the type it hands on to the windows unread
// ("mediaPlaybackTime", 80 B and 1 KB). Also the program's CPU time per million lines, and how much its
// resident size grows while a board floods it.
//
// The reference of a row does the work the row's line asks for, and no more. For the lines the program
// frames and looks at (80 B lines, whose goal is a rate of our own, and the 1 KB line it hands on unread)
// that is a plain C reader that counts "\n". The client list is different: the program has to read all of
// it, the five clients into its device list, before it can tell the moderator window. A reader that only
// counts its line ends leaves that part out, and the ratio would weigh JSON reading against memchr. Its
// reference is therefore a plain reader that reads the same lines the same way and parses each one with
// the JSON reader the program already links (QJsonDocument) into the five client records (their texts,
// status and rights as plain fields), and counts a line only once it has the five. It logs nothing,
// checks nothing it does not need, and tells no one: the plainest reader that has the list in hand.
// The goal stays half the reference's rate.

#include "FakeBoard.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include "support/BenchTable.h"
#include "support/PairedProgram.h"
#include "support/ProcessCpu.h"
#include "support/Rounds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lc;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Goals: short lines at 2 M a second whatever their type; 1 KB lines at half the plain reader's rate; the
// flood held within a bounded backlog.
constexpr double kShortLinesGoal = 2e6;
constexpr double kLongRatioGoal = 0.5;
constexpr double kFloodGrowthGoalMB = 64;

// `json` padded to `bytes` with its "\n", by a key no reader looks at.
QByteArray padded(QByteArray json, int bytes)
{
    json.insert(json.size() - 1, R"(,"n":"")");
    json.insert(json.size() - 2, QByteArray(std::max<qsizetype>(0, bytes - 1 - json.size()), 'n'));
    return json + '\n';
}

// A message for the windows: the channel hands on every type it does not handle itself.
QByteArray unhandledLine(int bytes)
{
    return padded(R"({"type":"mediaPlaybackTime","time":5678})", bytes);
}

// The moderator's list of the board's clients, about 1 KB.
QByteArray clientListLine()
{
    QJsonArray list;
    for (int index = 0; index < 5; ++index)
        list.append(QJsonObject{{"name", QStringLiteral("Client %1").arg(index)}, {"ip", QStringLiteral("10.0.0.%1").arg(index + 2)},
                                {"uid", QStringLiteral("uid-%1").arg(index)}, {"status", index % 8}, {"annotation", index % 3 == 0},
                                {"touch", index % 2 == 0}, {"visible", true}, {"previewURL", "http://10.0.0.1/preview.jpg"},
                                {"category", "screen"}});
    const QByteArray json = QJsonDocument(QJsonObject{{"type", "hostController"}, {"cmd", "clientRefresh"},
                                                      {"action", "refreshAll"}, {"list", list}})
                                .toJson(QJsonDocument::Compact);
    return padded(json, 1024);
}

// What the program says about a line that is not JSON: the end of a round is the line after the flood.
constexpr const char* kRoundEnd = "round over\n";
constexpr const char* kRoundEndSeen = "ignored: not a JSON object";

// What the reference does with each line.
enum class ReferenceWork {
    // Counts it.
    countLines,
    // Reads the line's client list into five client records, then counts it.
    readClientList,
};

// One client as the plain reader keeps it.
struct PlainClient {
    QString name;
    QString ip;
    QString uid;
    qint64 status = 0;
    bool annotation = false;
    bool touch = false;
    bool visible = false;
    QString previewURL;
    QString category;
};

// The line's "list" as client records; false when it is not a list of five.
bool readClientList(const char* line, qsizetype size, std::vector<PlainClient>& clients)
{
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromRawData(line, size)).object().value(QLatin1String("list")).toArray();
    clients.clear();
    for (const QJsonValue& element : list) {
        const QJsonObject client = element.toObject();
        clients.push_back({client.value(QLatin1String("name")).toString(), client.value(QLatin1String("ip")).toString(),
                           client.value(QLatin1String("uid")).toString(), client.value(QLatin1String("status")).toInteger(),
                           client.value(QLatin1String("annotation")).toBool(), client.value(QLatin1String("touch")).toBool(),
                           client.value(QLatin1String("visible")).toBool(), client.value(QLatin1String("previewURL")).toString(),
                           client.value(QLatin1String("category")).toString()});
    }
    return clients.size() == 5;
}

// The reference: a plain client of a board of its own that reads 256 KiB at a time and counts "\n", or
// parses each line's client list first.
class PlainReader {
public:
    explicit PlainReader(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PlainReader()
    {
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isConnected() const { return fd_ >= 0; }

    // Starts reading on a thread of its own until `lines` have come (and, for a client list, been read).
    void count(qint64 lines, ReferenceWork work)
    {
        done_ = false;
        thread_ = std::thread([this, lines, work] {
            std::vector<char> buffer(256 * 1024);
            // The start of a line that the last read cut.
            std::vector<char> cut;
            std::vector<PlainClient> clients;
            qint64 seen = 0;
            while (seen < lines) {
                const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
                if (got <= 0)
                    break;
                const char* end = buffer.data() + got;
                const char* start = buffer.data();
                for (const char* at = start; (at = static_cast<const char*>(std::memchr(at, '\n', end - at))); start = ++at) {
                    if (work == ReferenceWork::countLines) {
                        ++seen;
                    } else if (cut.empty()) {
                        seen += readClientList(start, at - start, clients);
                    } else {
                        cut.insert(cut.end(), start, at);
                        seen += readClientList(cut.data(), static_cast<qsizetype>(cut.size()), clients);
                        cut.clear();
                    }
                }
                if (work == ReferenceWork::readClientList)
                    cut.insert(cut.end(), start, end);
            }
            end_ = SteadyClock::now();
            done_ = true;
        });
    }
    bool isDone() const { return done_; }
    SteadyClock::time_point finish()
    {
        thread_.join();
        return end_;
    }

private:
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> done_{false};
    SteadyClock::time_point end_;
};

// Our round: the flood, then a line that is not JSON; over when the program logs that line.
struct ProgramRun {
    test::RealApplication& app;
    test::FakeBoard& board;
    std::vector<double> cpuPerMillion;

    double round(const QByteArray& unit, qint64 lines)
    {
        const qsizetype before = app.output().count(kRoundEndSeen);
        const double cpuBefore = lc::bench::processCpuMs(static_cast<pid_t>(app.pid())) / 1000;
        const auto begin = SteadyClock::now();
        board.floodAtFullSpeed(unit, unit.size() * lines);
        if (!test::waitUntil([&] { return !board.isFlooding(); }, 600000))
            return -1;
        board.sendRaw(kRoundEnd);
        if (!test::waitUntil([&] { return app.output().count(kRoundEndSeen) > before; }, 60000))
            return -1;
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - begin).count();
        cpuPerMillion.push_back((lc::bench::processCpuMs(static_cast<pid_t>(app.pid())) / 1000 - cpuBefore) * 1e6 / static_cast<double>(lines));
        return static_cast<double>(lines) / seconds;
    }
};

double referenceRound(test::FakeBoard& board, PlainReader& reader, const QByteArray& unit, qint64 lines,
                      ReferenceWork work = ReferenceWork::countLines)
{
    reader.count(lines, work);
    const auto begin = SteadyClock::now();
    board.floodAtFullSpeed(unit, unit.size() * lines);
    if (!test::waitUntil([&] { return reader.isDone(); }, 600000))
        return -1;
    return static_cast<double>(lines) / std::chrono::duration<double>(reader.finish() - begin).count();
}

void programChannel(benchmark::State& state)
{
    lc::bench::PairedProgram program;
    if (const QString failure = program.start(); !failure.isEmpty()) {
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    test::RealApplication& app = program.app();
    test::FakeBoard referenceBoard;
    if (!referenceBoard.listen()) {
        state.SkipWithError("no loopback port");
        return;
    }
    PlainReader reader(referenceBoard.port());
    if (!reader.isConnected() || !referenceBoard.waitForClient()) {
        state.SkipWithError("the plain reader did not connect");
        return;
    }

    struct Kind {
        const char* metric;
        QByteArray line;
        qint64 lines;
        lc::bench::Goal goal;
        ReferenceWork work = ReferenceWork::countLines;
    };
    const Kind kinds[] = {
        {"programLinesPerSecondHostResolution80B",
         padded(R"({"type":"host","cmd":"resolution","screenWidth":3840,"screenHeight":2160})", 80), 1000000,
         lc::bench::Goal::oursAtLeast(kShortLinesGoal)},
        {"programLinesPerSecondCastParameter80B",
         padded(R"({"type":"cast","cmd":"parameter","resolution":1,"fps":30,"maximumBitrate":8000,"minimumBitrate":1000})", 80),
         1000000, lc::bench::Goal::oursAtLeast(kShortLinesGoal)},
        {"programLinesPerSecondClientRights80B",
         padded(R"({"type":"hostController","cmd":"clientRefresh","action":"refreshClient","annotation":true,"touch":true,"visible":true})", 80),
         1000000, lc::bench::Goal::oursAtLeast(kShortLinesGoal)},
        {"programLinesPerSecondClientList1KB", clientListLine(), 200000, lc::bench::Goal::ratioAtLeast(kLongRatioGoal),
         ReferenceWork::readClientList},
        {"programLinesPerSecondUnhandled80B", unhandledLine(80), 1000000, lc::bench::Goal::oursAtLeast(kShortLinesGoal)},
        {"programLinesPerSecondUnhandled1KB", unhandledLine(1024), 200000, lc::bench::Goal::ratioAtLeast(kLongRatioGoal)},
    };
    for (auto _ : state) {
        ProgramRun run{app, program.board(), {}};
        // A first pass of each side warms caches and pages in code; it is not counted.
        run.round(unhandledLine(80), 100000);
        referenceRound(referenceBoard, reader, unhandledLine(80), 100000);
        // LC_BENCH_CHANNEL_ROWS=text runs only the rows whose name holds it (to profile one kind of line).
        const QString only = qEnvironmentVariable("LC_BENCH_CHANNEL_ROWS");
        for (const Kind& kind : kinds) {
            if (!QLatin1StringView(kind.metric).contains(only))
                continue;
            run.cpuPerMillion.clear();
            const std::optional<lc::bench::Alternated> measured = lc::bench::alternate(
                std::string(kind.metric) + ", lines per second", [&] { return run.round(kind.line, kind.lines); },
                [&] { return referenceRound(referenceBoard, reader, kind.line, kind.lines, kind.work); });
            if (!measured) {
                state.SkipWithError("no round measured both sides");
                return;
            }
            lc::bench::reportRow(kind.metric, *measured,
                                 kind.work == ReferenceWork::countLines ? "plain C reader counting lines"
                                                                        : "plain reader parsing the list (QJsonDocument)",
                                 kind.goal);
            lc::bench::reportRow(std::string(kind.metric) + " CPU seconds per million lines",
                                 {lc::bench::median(run.cpuPerMillion), -1, measured->rounds}, "none");
        }

        // A flood of 200 MB of 1 KB lines: the highest resident size while it lasts, against the size at rest.
        const double rest = lc::bench::processStatusMB(static_cast<pid_t>(app.pid()), "VmRSS:");
        double peak = rest;
        const QByteArray unit = unhandledLine(1024);
        program.board().floodAtFullSpeed(unit, 200ll * 1024 * 1024 / unit.size() * unit.size());
        test::waitUntil([&] {
            peak = std::max(peak, lc::bench::processStatusMB(static_cast<pid_t>(app.pid()), "VmRSS:"));
            return !program.board().isFlooding();
        }, 600000);
        lc::bench::reportRow("programFloodResidentGrowthMB", peak - rest, rest, "resident MB at rest",
                             lc::bench::Goal::oursAtMost(kFloodGrowthGoalMB));
    }
}
BENCHMARK(programChannel)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
