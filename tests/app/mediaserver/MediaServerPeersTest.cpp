// The media server against peers that are not players: many that connect and say nothing, one that sends
// its request a byte at a time and never ends it, one with a megabyte of headers, names that climb out
// of the served folder, methods it does not answer, and computers that are not the board. Real sockets
// and curl; each waits for what the server reports or answers, never for a fixed time.

#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/FileBodyServer.h"
#include "app/mediaserver/WebServer.h"
#include "MediaTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {
namespace {

using namespace std::chrono_literals;

// A TCP connection from `source` (one of loopback's addresses) to 127.0.0.1:`port`.
int connectFrom(const char* source, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &own.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    return fd;
}

// Whether the server closed `fd` within `timeoutMs` (end of stream or reset; whatever it answered first
// is read and dropped).
bool closedByServer(int fd, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char some[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t got = ::recv(fd, some, sizeof some, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
    }
}

QByteArray readAnswer(int fd)
{
    QByteArray answer;
    char some[4096];
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, 20000) > 0) {
        const ssize_t got = ::recv(fd, some, sizeof some, 0);
        if (got <= 0)
            break;
        answer.append(some, got);
    }
    return answer;
}

class FileBodyServerPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.set_keep_alive_timeout(2);
        server.set_read_timeout(1, 0);
        // Long enough that a peer who reads nothing keeps its answer waiting for the whole test.
        server.set_write_timeout(60, 0);
        server.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kLargeBody, "application/octet-stream",
                                     [](std::size_t, std::size_t wanted, httplib::DataSink& sink) {
                                         static const std::string chunk(64 * 1024, 'x');
                                         return sink.write(chunk.data(), std::min(wanted, chunk.size()));
                                     });
        });
        server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        server.Post("/upload", [](const httplib::Request&, httplib::Response& res) { res.set_content("taken", "text/plain"); });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serving = std::thread([this] { server.serve(); });
    }
    void TearDown() override
    {
        server.stopServing();
        serving.join();
    }

    QByteArray ping() const
    {
        return test::runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("20"),
                                                      QStringLiteral("http://127.0.0.1:%1/ping").arg(port)});
    }

    static constexpr std::size_t kLargeBody = 256 * 1024 * 1024;
    FileBodyServer server;
    int port = 0;
    std::thread serving;
};

TEST_F(FileBodyServerPeers, IdlePeersHoldNoThreadAndAreClosedAfterTheirTimeOut)
{
    constexpr int kIdle = 256;
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i)
        idle.push_back(connectFrom("127.0.0.1", port));
    ASSERT_TRUE(test::waitUntil([&] { return server.waitingConnections() == kIdle; }, 20000)) << server.waitingConnections();
    // Answered while every idle peer is still held: no thread waited one out.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(ping(), QByteArray("pong"));
    EXPECT_GE(server.waitingConnections(), static_cast<std::size_t>(kIdle));
    for (const int fd : idle) {
        EXPECT_TRUE(closedByServer(fd, 20000));
        ::close(fd);
    }
    EXPECT_TRUE(test::waitUntil([&] { return server.waitingConnections() == 0; }));
}

TEST_F(FileBodyServerPeers, ASlowOrHugeRequestIsCutOffWhileOthersAreAnswered)
{
    // A request that comes a byte at a time and never ends: closed once its head had its read time-out,
    // however often it sends.
    const int slow = connectFrom("127.0.0.1", port);
    const QByteArray dribble = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: ";
    bool cut = false;
    const auto began = std::chrono::steady_clock::now();
    for (qsizetype i = 0; i < 10000 && !cut; ++i) {
        const char byte = i < dribble.size() ? dribble[i] : 'a';
        if (::send(slow, &byte, 1, MSG_NOSIGNAL) != 1)
            cut = true;
        else
            cut = closedByServer(slow, 100);
    }
    EXPECT_TRUE(cut);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    ::close(slow);

    // A megabyte of headers: refused as too large, and closed.
    const int huge = connectFrom("127.0.0.1", port);
    QByteArray request = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (request.size() < 1024 * 1024)
        request += "X-Filler: " + QByteArray(100, 'f') + "\r\n";
    request += "\r\n";
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t wrote = ::send(huge, request.constData() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            break; // closed by the server part way
        sent += wrote;
    }
    const QByteArray refused = readAnswer(huge);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 431") || refused.isEmpty()) << refused.left(80).toStdString();
    ::close(huge);

    // A method this server does not answer: refused before any body is read.
    const int poster = connectFrom("127.0.0.1", port);
    const QByteArray post = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000\r\n\r\nabc";
    ASSERT_EQ(::send(poster, post.constData(), post.size(), MSG_NOSIGNAL), post.size());
    EXPECT_TRUE(readAnswer(poster).startsWith("HTTP/1.1 405"));
    ::close(poster);

    EXPECT_EQ(ping(), QByteArray("pong"));
}

TEST_F(FileBodyServerPeers, APeerThatReadsNothingOfALargeAnswerHoldsUpNoOtherRequest)
{
    // The thread that took the request answers it until the socket takes no more: the others are
    // taken meanwhile.
    const int stuck = connectFrom("127.0.0.1", port);
    const QByteArray request = "GET /large HTTP/1.1\r\nHost: a\r\n\r\n";
    ASSERT_EQ(::send(stuck, request.constData(), request.size(), MSG_NOSIGNAL), request.size());
    for (int round = 0; round < 3; ++round) {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(ping(), QByteArray("pong"));
        EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    }
    ::close(stuck);
}

TEST_F(FileBodyServerPeers, RequestsSentTogetherAreAnsweredInOrder)
{
    const int fd = connectFrom("127.0.0.1", port);
    const QByteArray two = "GET /ping HTTP/1.1\r\nHost: a\r\n\r\nGET /ping HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, two.constData(), two.size(), MSG_NOSIGNAL), two.size());
    const QByteArray answers = readAnswer(fd);
    EXPECT_EQ(answers.count("HTTP/1.1 200"), 2) << answers.toStdString();
    EXPECT_EQ(answers.count("pong"), 2);
    ::close(fd);
}

struct CurlResult {
    int status = 0;
    QByteArray body;
};

CurlResult curlFrom(const char* source, const QString& url)
{
    const QByteArray out = test::runTool(QStringLiteral("curl"),
                                         {QStringLiteral("-s"), QStringLiteral("--path-as-is"), QStringLiteral("--interface"),
                                          QString::fromLatin1(source), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"), url});
    const qsizetype split = out.lastIndexOf('\n');
    return {out.mid(split + 1).toInt(), out.left(std::max<qsizetype>(split, 0))};
}

class MediaServerPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WebServer::shared().start(QHostAddress(QHostAddress::LocalHost), 0));
        DlnaMediaManager::shared().removeAllMedia();
    }
    void TearDown() override
    {
        DlnaMediaManager::shared().removeAllMedia();
        WebServer::shared().setBoard({});
        WebServer::shared().stop();
    }
    QTemporaryDir dir;
};

TEST_F(MediaServerPeers, TheUsersFilesGoToTheBoardAloneAndNothingElseOfTheDisk)
{
    const QString file = dir.filePath(QStringLiteral("talk.mp4"));
    ASSERT_TRUE(test::writeFile(file, QByteArray(5000, 'v')));
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    ASSERT_TRUE(test::writeFile(secret, "not to be served"));
    const QString name = DlnaMediaManager::shared().addMedia(file, QStringLiteral("video"));
    const QString base = WebServer::shared().url();

    WebServer::shared().setBoard(QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(curlFrom("127.0.0.1", name).status, 200);
    const CurlResult other = curlFrom("127.0.0.2", name);
    EXPECT_EQ(other.status, 403);
    EXPECT_TRUE(other.body.isEmpty());

    // Escapes out of the served names, encoded or not, from the board itself.
    const QString folder = QUrl::toPercentEncoding(dir.path(), "/");
    for (const QString& path :
         {QStringLiteral("videos/%2e%2e%2f%2e%2e%2f") + folder + QStringLiteral("/secret.txt"),
          QStringLiteral("videos/..%2f..%2f..%2fetc%2fpasswd"), QStringLiteral("images/%2e%2e/%2e%2e/etc/passwd"),
          QStringLiteral("videos/../../../../etc/passwd"), QStringLiteral("screenshot/%2e%2e%2fsecret.jpg"),
          QStringLiteral("%2e%2e%2f%2e%2e%2fetc%2fpasswd")}) {
        SCOPED_TRACE(path.toStdString());
        const CurlResult answer = curlFrom("127.0.0.1", base + path);
        EXPECT_TRUE(answer.status == 404 || answer.status == 200) << answer.status;
        EXPECT_FALSE(answer.body.contains("not to be served"));
        EXPECT_FALSE(answer.body.contains("root:"));
    }
}

} // namespace
} // namespace lc
