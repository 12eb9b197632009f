// The control channel as the shipped program runs it: a board floods a paired lumacaster2 with 50-byte
// and with 1 KB lines, in turns with a plain C reader that counts the same lines from the same board on the
// same kind of socket (loopback TCP). Also the program's CPU time per million lines, and how much its
// resident size grows while a board floods it.

#include "FakeBoard.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include "app/core/PairCode.h"

#include "support/BenchTable.h"
#include "support/Rounds.h"

#include <QFile>
#include <QTemporaryDir>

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

// Goals: at least 2 M lines/s and a twentieth of the plain reader for short lines, a quarter for 1 KB
// lines; the flood held within a bounded backlog.
constexpr double kShortLinesGoal = 2e6;
constexpr double kShortRatioGoal = 0.05;
constexpr double kLongRatioGoal = 0.25;
constexpr double kFloodGrowthGoalMB = 64;

// A message for the windows (the channel hands on every type it does not handle itself), `bytes` long
// with its "\n".
QByteArray lineOf(int bytes)
{
    QByteArray line = R"({"type":"mediaPlaybackTime","time":5678,"n":""})";
    line.insert(line.size() - 2, QByteArray(std::max<qsizetype>(0, bytes - 1 - line.size()), 'n'));
    return line + '\n';
}

// What the program says about a line that is not JSON: the end of a round is the line after the flood.
constexpr const char* kRoundEnd = "round over\n";
constexpr const char* kRoundEndSeen = "ignored: not a JSON object";

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th of them.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double residentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The reference: a plain C client of a board of its own that reads 256 KiB at a time and counts "\n".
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

    // Starts counting on a thread of its own until `lines` have come.
    void count(qint64 lines)
    {
        done_ = false;
        thread_ = std::thread([this, lines] {
            std::vector<char> buffer(256 * 1024);
            qint64 seen = 0;
            while (seen < lines) {
                const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
                if (got <= 0)
                    break;
                for (const char* at = buffer.data(); (at = static_cast<const char*>(
                                                          std::memchr(at, '\n', buffer.data() + got - at)));
                     ++at)
                    ++seen;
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
        const double cpuBefore = cpuSeconds(app.pid());
        const auto begin = SteadyClock::now();
        board.floodAtFullSpeed(unit, unit.size() * lines);
        if (!test::waitUntil([&] { return !board.isFlooding(); }, 600000))
            return -1;
        board.sendRaw(kRoundEnd);
        if (!test::waitUntil([&] { return app.output().count(kRoundEndSeen) > before; }, 60000))
            return -1;
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - begin).count();
        cpuPerMillion.push_back((cpuSeconds(app.pid()) - cpuBefore) * 1e6 / static_cast<double>(lines));
        return static_cast<double>(lines) / seconds;
    }
};

double referenceRound(test::FakeBoard& board, PlainReader& reader, const QByteArray& unit, qint64 lines)
{
    reader.count(lines);
    const auto begin = SteadyClock::now();
    board.floodAtFullSpeed(unit, unit.size() * lines);
    if (!test::waitUntil([&] { return reader.isDone(); }, 600000))
        return -1;
    return static_cast<double>(lines) / std::chrono::duration<double>(reader.finish() - begin).count();
}

QByteArray settingsFor(const test::FakeBoard& board)
{
    return QStringLiteral(R"({"boardControlPort": %1, "isFirstCheckEulaVersion": "v.20250902",
        "isFirstCheckTermsOfServiceVersion": "v.20250902", "isFirstCheckPrivacyPolicyVersion": "v.20250902",
        "isPrivacyPolicyAgreed": true, "isDiscoveryTutorial": true, "isHomeTutorialVersion": "v.20260506"})")
        .arg(board.port())
        .toUtf8();
}

void programChannel(benchmark::State& state)
{
    test::PrivateDesktop desktop;
    if (!desktop.start()) {
        state.SkipWithError("needs Xvfb and openbox");
        return;
    }
    test::FakeBoard board;
    board.script().askPassword = false;
    test::FakeBoard referenceBoard;
    if (!board.listen() || !referenceBoard.listen()) {
        state.SkipWithError("no loopback port");
        return;
    }
    QTemporaryDir home;
    test::RealApplication app(home.path(), test::RealApplication::Launch().withSettings(settingsFor(board)).onDisplay(desktop.display()));
    QString window;
    if (!app.waitForOutput("main window shown with DiscoveryViewController")
        || !test::waitUntil([&] { return !(window = app.window(QStringLiteral("Lumacaster 2"))).isEmpty(); }, 20000)) {
        state.SkipWithError("the program did not show its window");
        return;
    }
    // Paired by the board's code, as a user does.
    app.click(window, QPoint(150, 205));
    app.type(window, pairCodeFromIP(QStringLiteral("127.0.0.1")));
    app.key(window, QStringLiteral("Return"));
    if (!app.waitForOutput("[HomeViewController] home page shown for")) {
        state.SkipWithError("the program did not reach its home page");
        return;
    }
    PlainReader reader(referenceBoard.port());
    if (!reader.isConnected() || !referenceBoard.waitForClient()) {
        state.SkipWithError("the plain reader did not connect");
        return;
    }

    struct Size {
        const char* metric;
        int bytes;
        qint64 lines;
        lc::bench::Goal goal;
    };
    const Size sizes[] = {
        {"programLinesPerSecond50B", 50, 1000000, lc::bench::Goal::ratioAtLeast(kShortRatioGoal)},
        {"programLinesPerSecond1KB", 1024, 200000, lc::bench::Goal::ratioAtLeast(kLongRatioGoal)},
    };
    for (auto _ : state) {
        ProgramRun run{app, board, {}};
        // A first pass of each side warms caches and pages in code; it is not counted.
        run.round(lineOf(50), 100000);
        referenceRound(referenceBoard, reader, lineOf(50), 100000);
        for (const Size& size : sizes) {
            run.cpuPerMillion.clear();
            const QByteArray unit = lineOf(size.bytes);
            const std::optional<lc::bench::Alternated> measured = lc::bench::alternate(
                std::string(size.metric) + ", lines per second", [&] { return run.round(unit, size.lines); },
                [&] { return referenceRound(referenceBoard, reader, unit, size.lines); });
            if (!measured) {
                state.SkipWithError("no round measured both sides");
                return;
            }
            lc::bench::reportRow(size.metric, *measured, "plain C reader counting lines", size.goal);
            if (size.bytes == 50) {
                lc::bench::reportRow("programLinesPerSecond50B (absolute)", *measured, "plain C reader counting lines",
                                     lc::bench::Goal::oursAtLeast(kShortLinesGoal));
                lc::bench::reportRow("programCpuSecondsPerMillionLines50B",
                                     {lc::bench::median(run.cpuPerMillion), -1, measured->rounds}, "none");
            }
        }

        // A flood of 200 MB of 1 KB lines: the highest resident size while it lasts, against the size at rest.
        const double rest = residentMB(app.pid());
        double peak = rest;
        const QByteArray unit = lineOf(1024);
        board.floodAtFullSpeed(unit, 200ll * 1024 * 1024 / unit.size() * unit.size());
        test::waitUntil([&] {
            peak = std::max(peak, residentMB(app.pid()));
            return !board.isFlooding();
        }, 600000);
        lc::bench::reportRow("programFloodResidentGrowthMB", peak - rest, rest, "resident MB at rest",
                             lc::bench::Goal::oursAtMost(kFloodGrowthGoalMB));
    }
    app.terminate();
}
BENCHMARK(programChannel)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
