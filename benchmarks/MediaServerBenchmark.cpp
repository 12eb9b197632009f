// The media server as the board uses it: byte-range requests for a video, their throughput and the time
// to the first byte of a short range (64 KB), beside nginx serving the same file over loopback in the same run.
// Ours is the shipped program serving a video a user casts (chosen in its file panel, the board's moderator
// approving); nginx runs in a process of its own too. The same plain HTTP/1.1 client (one connection per request, as a player's seeks open them) asks both,
// the two servers in turn request by request, in several rounds that alternate who asks first; the
// table gets the medians over the rounds, and the load average is printed beside them. The client runs on
// one processor and both servers on another: left to the scheduler, where a server's thread lands beside
// the client's stays for a round and moves a round's first byte by half, more than either server does.

#include "MediaTestUtil.h"
#include "TestUtil.h"

#include "support/BenchTable.h"
#include "support/PairedProgram.h"
#include "support/Rounds.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lc;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr qint64 kFileBytes = 64LL * 1024 * 1024;
constexpr qint64 kLargeRange = 4LL * 1024 * 1024;
// Enough large ranges that a round lasts long beyond the moments a busy machine takes from either side.
constexpr int kLargeRequests = 160;
constexpr int kSmallRequests = 300;
constexpr double kThroughputGoal = 0.8;
// Short ranges, as a player's seek asks for them.
constexpr qint64 kShortRange = 64 * 1024;
constexpr double kFirstByteGoal = 1.1;

struct Fetch {
    qint64 bytes = 0;
    double firstByteMs = 0;
};

// One GET with a Range header on a fresh connection; the bytes read (headers included) until the server
// closes, and when the first one came.
std::optional<Fetch> get(quint16 port, const QByteArray& path, qint64 first, qint64 last)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = SteadyClock::now();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" + QByteArray::number(first)
                               + "-" + QByteArray::number(last) + "\r\nConnection: close\r\n\r\n";
    if (::write(fd, request.constData(), request.size()) != request.size()) {
        ::close(fd);
        return std::nullopt;
    }
    Fetch fetch;
    // One buffer for every request: a fresh one of this size is mapped and unmapped each time, and the
    // unmapping interrupts every other thread of this process, our server's among them but not nginx.
    static std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        if (fetch.bytes == 0)
            fetch.firstByteMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        fetch.bytes += got;
    }
    ::close(fd);
    return fetch;
}

struct Measure {
    double megabytesPerSecond = -1;
    double firstByteMedianMs = -1;
};

struct Target {
    quint16 port = 0;
    QByteArray path;
    qint64 bytes = 0;
    double seconds = 0;
    std::vector<double> firstBytes;
    bool failed = false;

    void fetch(qint64 first, qint64 last, bool timed)
    {
        if (!port || failed)
            return;
        const auto start = SteadyClock::now();
        const auto got = get(port, path, first, last);
        if (!got || got->bytes < last - first + 1) {
            failed = true;
            return;
        }
        if (timed) {
            bytes += got->bytes;
            seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        } else {
            firstBytes.push_back(got->firstByteMs);
        }
    }
    Measure result()
    {
        if (!port || failed || firstBytes.empty())
            return {};
        std::nth_element(firstBytes.begin(), firstBytes.begin() + firstBytes.size() / 2, firstBytes.end());
        return {bytes / seconds / 1e6, firstBytes[firstBytes.size() / 2]};
    }
};

// Both servers get the same ranges in turn, so that a busy machine slows both alike.
void measure(Target& ours, Target& reference, quint32 seed, bool oursFirst)
{
    QRandomGenerator random(seed);
    Target& one = oursFirst ? ours : reference;
    Target& other = oursFirst ? reference : ours;
    for (int i = 0; i < kLargeRequests; ++i) {
        const qint64 first = random.bounded(kFileBytes - kLargeRange);
        one.fetch(first, first + kLargeRange - 1, true);
        other.fetch(first, first + kLargeRange - 1, true);
    }
    for (int i = 0; i < kSmallRequests; ++i) {
        const qint64 first = random.bounded(kFileBytes - kShortRange);
        one.fetch(first, first + kShortRange - 1, false);
        other.fetch(first, first + kShortRange - 1, false);
    }
}

void printLoad(const char* when)
{
    std::printf("load average %s: %s\n", when, lc::bench::loadAverages().c_str());
}

// Two processors this process may run on, the first for the client and the second for the servers; none
// when it may run on only one.
std::optional<std::pair<int, int>> twoProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return std::nullopt;
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        if (first >= 0)
            return std::make_pair(first, cpu);
        first = cpu;
    }
    return std::nullopt;
}

// Keeps the calling thread, and the processes it starts from now on, to `cpu`; whether it could.
bool runOn(int cpu)
{
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    return ::sched_setaffinity(0, sizeof only, &only) == 0;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// nginx on loopback with a configuration of this run, serving `folder`; stopped with the object.
class Nginx {
public:
    explicit Nginx(const QString& folder)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/bin"});
        if (program.isEmpty() || !prefix_.isValid())
            return;
        port_ = freePort();
        QFile conf(prefix_.filePath(QStringLiteral("nginx.conf")));
        conf.open(QIODevice::WriteOnly);
        // As root, nginx would hand its worker to "nobody", who cannot read this run's private folder.
        conf.write(QStringLiteral("user root root; worker_processes 1; pid %1/nginx.pid; error_log %1/error.log;\n"
                                  "events { worker_connections 256; }\n"
                                  "http { access_log off; sendfile on; client_body_temp_path %1; proxy_temp_path %1;"
                                  " fastcgi_temp_path %1; uwsgi_temp_path %1; scgi_temp_path %1;\n"
                                  "  server { listen 127.0.0.1:%2; root %3; } }\n")
                       .arg(prefix_.path())
                       .arg(port_)
                       .arg(folder)
                       .toUtf8());
        conf.close();
        process_.start(program, {"-p", prefix_.path(), "-c", conf.fileName(), "-g", "daemon off;"});
        process_.waitForStarted(5000);
        for (int i = 0; i < 100 && !get(port_, "/", 0, 0); ++i)
            QThread::msleep(20);
    }
    ~Nginx()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }
    quint16 port() const { return process_.state() == QProcess::Running ? port_ : 0; }

private:
    QTemporaryDir prefix_;
    QProcess process_;
    quint16 port_ = 0;
};

// Our server as a user's cast makes it serve: the shipped program, paired with a fake board, casting the
// video chosen in its file panel; the moderator approves at once, and the list the program sends the
// board names the file's address, as the board reads it.
class ProgramServer {
public:
    explicit ProgramServer(const QString& file)
    {
        test::FakeBoard& board = program_.board();
        board.script().onLine = [&board](const QString& line) {
            const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
            if (message.value("type").toString() == QLatin1String("castRequest")
                && message.value("cmd").toString() == QLatin1String("request"))
                board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        };
        // The server listens on a port the system chooses.
        if (const QString failure = program_.start({}, {{"mediaServerPort", 0}, {"isScreenMirrorTutorial", true}});
            !failure.isEmpty()) {
            std::printf("the program does not serve: %s\n", qPrintable(failure));
            return;
        }
        test::PairedApplication& app = program_.app();
        app.click(program_.window(), kVideoButton);
        const QString panel = app.waitForWindow(QStringLiteral("Choose a video file"));
        if (panel.isEmpty() || !app.type(panel, QLatin1Char('"') + file + QLatin1Char('"'))
            || !app.key(panel, QStringLiteral("Return"))) {
            std::printf("the program's file panel did not take the video\n%s\n", app.output().constData());
            return;
        }
        test::waitUntil([&] {
            for (const QJsonObject& message : board.messages(QStringLiteral("playMedia"))) {
                const QJsonArray list = message.value("data").toObject().value("list").toArray();
                if (!list.isEmpty())
                    url_ = list.at(0).toObject().value("url").toString();
            }
            return !url_.isEmpty();
        }, 30000);
        if (url_.isEmpty())
            std::printf("the program sent no list of what it serves\n%s\n", app.output().constData());
    }
    QString url() const { return url_; }

private:
    // The home page's video category, in its window.
    static constexpr QPoint kVideoButton{213, 508};

    lc::bench::PairedProgram program_;
    QString url_;
};

void rangeRequests(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("video.mp4"));
    // A real video that the program's file panel and preview take (its index first), then random bytes
    // up to kFileBytes, which no player reads: the ranges asked for lie anywhere in the file.
    if (!test::ffmpeg({"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=320x180:rate=25", "-c:v",
                       "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", file})) {
        state.SkipWithError("ffmpeg did not make the video");
        return;
    }
    {
        QFile out(file);
        out.open(QIODevice::Append);
        QByteArray block(1024 * 1024, '\0');
        QRandomGenerator random(7);
        while (out.size() < kFileBytes) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block.constData(), std::min<qint64>(block.size(), kFileBytes - out.size()));
        }
    }
    const std::optional<std::pair<int, int>> processors = twoProcessors();
    const bool serversPinned = processors && runOn(processors->second);
    ProgramServer server(file);
    const QUrl served(server.url());
    if (served.isEmpty()) {
        state.SkipWithError("the program does not serve the video");
        return;
    }
    Nginx nginx(folder.path());
    if (!serversPinned)
        std::printf("client and servers where the scheduler puts them\n");
    else if (runOn(processors->first))
        std::printf("client on processor %d, both servers on processor %d\n", processors->first, processors->second);
    else
        std::printf("both servers on processor %d, the client where the scheduler puts it\n", processors->second);

    Measure ours;
    Measure reference;
    printLoad("before");
    for (auto _ : state) {
        std::vector<double> throughput[2];
        std::vector<double> firstByte[2];
        for (int round = 0; round < lc::bench::kRounds; ++round) {
            Target ourServer;
            ourServer.port = static_cast<quint16>(served.port());
            ourServer.path = served.path().toUtf8();
            Target nginxServer;
            nginxServer.port = nginx.port();
            nginxServer.path = "/video.mp4";
            measure(ourServer, nginxServer, 42 + static_cast<quint32>(round), round % 2 == 0);
            const Measure mine = ourServer.result();
            const Measure theirs = nginxServer.result();
            std::printf("round %d: %.0f vs %.0f MB/s, first byte %.3f vs %.3f ms\n", round + 1, mine.megabytesPerSecond,
                        theirs.megabytesPerSecond, mine.firstByteMedianMs, theirs.firstByteMedianMs);
            throughput[0].push_back(mine.megabytesPerSecond);
            throughput[1].push_back(theirs.megabytesPerSecond);
            firstByte[0].push_back(mine.firstByteMedianMs);
            firstByte[1].push_back(theirs.firstByteMedianMs);
        }
        ours = {lc::bench::median(throughput[0]), lc::bench::median(firstByte[0])};
        reference = {lc::bench::median(throughput[1]), lc::bench::median(firstByte[1])};
    }
    printLoad("after");

    state.counters["oursMBPerSecond"] = ours.megabytesPerSecond;
    state.counters["nginxMBPerSecond"] = reference.megabytesPerSecond;
    lc::bench::reportRow("mediaServerRangeMBPerSecond",
                         {ours.megabytesPerSecond, reference.megabytesPerSecond, lc::bench::kRounds}, "nginx",
                         lc::bench::Goal::ratioAtLeast(kThroughputGoal));
    lc::bench::reportRow("mediaServerFirstByteMedianMs64KB",
                         {ours.firstByteMedianMs, reference.firstByteMedianMs, lc::bench::kRounds}, "nginx",
                         lc::bench::Goal::ratioAtMost(kFirstByteGoal));
}
BENCHMARK(rangeRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
