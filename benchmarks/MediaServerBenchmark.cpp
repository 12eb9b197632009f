// The media server as the board uses it: byte-range requests for a video, their throughput and the time
// to the first byte of a small range, beside nginx serving the same file over loopback in the same run.
// Each server runs in a process of its own. The same plain HTTP/1.1 client (one connection per request, as a player's seeks open them) asks both,
// the two servers in turn request by request, in several rounds that alternate who asks first; the
// table gets the medians over the rounds, and the load average is printed beside them. The client runs on
// one processor and both servers on another: left to the scheduler, where a server's thread lands beside
// the client's stays for a round and moves a round's first byte by half, more than either server does.

#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/WebServer.h"

#include "support/BenchTable.h"
#include "support/Rounds.h"

#include <QCoreApplication>
#include <QFile>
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
using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kFileBytes = 64LL * 1024 * 1024;
constexpr qint64 kLargeRange = 4LL * 1024 * 1024;
// Enough large ranges that a round lasts long beyond the moments a busy machine takes from either side.
constexpr int kLargeRequests = 160;
constexpr int kSmallRequests = 300;
constexpr double kThroughputGoal = 0.8;
constexpr double kFirstByteGoal = 1.25;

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
    const auto start = Clock::now();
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
            fetch.firstByteMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
        const auto start = Clock::now();
        const auto got = get(port, path, first, last);
        if (!got || got->bytes < last - first + 1) {
            failed = true;
            return;
        }
        if (timed) {
            bytes += got->bytes;
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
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
        const qint64 first = random.bounded(kFileBytes - 1024);
        one.fetch(first, first + 1023, false);
        other.fetch(first, first + 1023, false);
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

constexpr const char* kServeVariable = "LC_MEDIA_SERVER_BENCHMARK_SERVES";
constexpr const char* kUrlTag = "@served-url ";

// Our server in a process of its own, as nginx is: this program started again with the file in
// kServeVariable serves it, prints its URL and serves until its input closes. In this process it
// would share the client's address space and threads' scheduling, which nginx does not.
class OurServer {
public:
    explicit OurServer(const QString& file)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kServeVariable), file);
        process_.setProcessEnvironment(environment);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=rangeRequests")});
        while (url_.isEmpty() && process_.waitForReadyRead(30000)) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(kUrlTag))
                    url_ = QString::fromUtf8(line.mid(static_cast<qsizetype>(std::strlen(kUrlTag))));
            }
        }
    }
    ~OurServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    QString url() const { return url_; }

    // In the started process: serves `file` until the parent closes our input.
    static void serve(const QByteArray& file)
    {
        WebServer::shared().start(QHostAddress(QHostAddress::LocalHost), 0);
        const QString url = DlnaMediaManager::shared().addMedia(QString::fromLocal8Bit(file), QStringLiteral("video"));
        std::printf("%s%s\n", kUrlTag, url.toUtf8().constData());
        std::fflush(stdout);
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        DlnaMediaManager::shared().removeAllMedia();
        WebServer::shared().stop();
    }

private:
    QProcess process_;
    QString url_;
};

void rangeRequests(benchmark::State& state)
{
    if (const QByteArray file = qgetenv(kServeVariable); !file.isEmpty()) {
        for (auto _ : state)
            OurServer::serve(file);
        return;
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("video.mp4"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, '\0');
        QRandomGenerator random(7);
        for (qint64 written = 0; written < kFileBytes; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block);
        }
    }
    const std::optional<std::pair<int, int>> processors = twoProcessors();
    const bool serversPinned = processors && runOn(processors->second);
    OurServer server(file);
    const QUrl served(server.url());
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
    lc::bench::reportRow("mediaServerFirstByteMedianMs",
                         {ours.firstByteMedianMs, reference.firstByteMedianMs, lc::bench::kRounds}, "nginx",
                         lc::bench::Goal::ratioAtMost(kFirstByteGoal));
}
BENCHMARK(rangeRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
