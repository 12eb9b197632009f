// The media server against real clients: curl for every route and range, cmp for the bytes, headless
// Chromium's <video> for seeking, ffmpeg for the files.

#include "app/mediaserver/ByteRange.h"
#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/FileBodyServer.h"
#include "app/mediaserver/ServedPath.h"
#include "app/mediaserver/WebServer.h"
#include "MediaTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {
namespace {

using Kind = ByteRangeAnswer::Kind;

struct RangeCase {
    const char* header;
    std::uint64_t length;
    Kind kind;
    std::uint64_t first;
    std::uint64_t last;
};

TEST(ByteRange, AnswersEachFormAsRfc9110Says)
{
    const RangeCase cases[] = {
        {"", 1000, Kind::whole, 0, 0},
        {"bytes=0-1023", 5000, Kind::part, 0, 1023},
        {"bytes=0-0", 1000, Kind::part, 0, 0},
        {"bytes=990-", 1000, Kind::part, 990, 999},
        {"bytes=500-99999", 1000, Kind::part, 500, 999},       // the end is clamped
        {"bytes=-100", 1000, Kind::part, 900, 999},            // a suffix
        {"bytes=-5000", 1000, Kind::part, 0, 999},             // a suffix longer than the file
        {"BYTES = 1-2", 1000, Kind::whole, 0, 0},              // not the syntax: ignored
        {"Bytes=1-2", 1000, Kind::part, 1, 2},                 // the unit is case-insensitive
        {" bytes=1-2 ", 1000, Kind::part, 1, 2},
        {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0},      // starts past the end
        {"bytes=5000-6000", 1000, Kind::unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::unsatisfiable, 0, 0},            // nothing in an empty file
        {"bytes=99999999999999999999999-", 1000, Kind::unsatisfiable, 0, 0}, // past 64 bits
        {"bytes=5-2", 1000, Kind::whole, 0, 0},                // invalid: ignored
        {"bytes=abc", 1000, Kind::whole, 0, 0},
        {"bytes=", 1000, Kind::whole, 0, 0},
        {"bytes=-", 1000, Kind::whole, 0, 0},
        {"items=0-5", 1000, Kind::whole, 0, 0},                // another unit: ignored
        {"bytes=0-0,5-9", 1000, Kind::whole, 0, 0},            // several: the whole file
        {"bytes=2000-,3000-", 1000, Kind::unsatisfiable, 0, 0}, // several, none satisfiable
        {"bytes=,0-9,", 1000, Kind::part, 0, 9},               // empty elements are allowed
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.header);
        const ByteRangeAnswer answer = answerByteRange(c.header, c.length);
        EXPECT_EQ(answer.kind, c.kind);
        if (c.kind == Kind::part) {
            EXPECT_EQ(answer.first, c.first);
            EXPECT_EQ(answer.last, c.last);
        }
    }
}

TEST(ServedPath, RoutesOnlyOneSegmentNamesAndRefusesTraversal)
{
    const std::pair<const char*, ServedRoute> cases[] = {
        {"/", ServedRoute::defaultPage},
        {"/index.html", ServedRoute::defaultPage},
        {"/images/0123.png", ServedRoute::image},
        {"/videos/0123.mp4", ServedRoute::video},
        {"/screenshot/0123.jpg", ServedRoute::screenshot},
        {"/images/", ServedRoute::refused},
        {"/videos/../etc/passwd", ServedRoute::refused},
        {"/videos/a/b.mp4", ServedRoute::refused},
        {"/../etc/passwd", ServedRoute::refused},
        {"/images/..\\secret", ServedRoute::refused},
        {"/screenshot/a\nb", ServedRoute::refused},
        {"images/0123.png", ServedRoute::refused},
        {"", ServedRoute::refused},
    };
    for (const auto& [path, route] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(servedRoute(path), route);
    }
    EXPECT_EQ(servedRoute(std::string_view("/videos/a\0b", 11)), ServedRoute::refused);
}

struct CurlAnswer {
    int status = 0;
    QByteArray body;
    QString headers;
};

class MediaServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(WebServer::shared().start(QHostAddress(QHostAddress::LocalHost), 0));
        DlnaMediaManager::shared().removeAllMedia();
    }
    void TearDown() override
    {
        DlnaMediaManager::shared().removeAllMedia();
        WebServer::shared().stop();
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QString makeVideo(const QString& name, const QStringList& extra = {})
    {
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=duration=4:size=320x180:rate=25"),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                              QStringLiteral("yuv420p"), QStringLiteral("-movflags"), QStringLiteral("+faststart")};
        arguments << extra << path(name);
        EXPECT_TRUE(test::ffmpeg(arguments));
        return path(name);
    }

    // A GET with curl, nothing else between it and the server.
    static CurlAnswer curl(const QString& url, const QStringList& extra = {})
    {
        QTemporaryDir out;
        const QString headers = out.filePath(QStringLiteral("headers"));
        const QString body = out.filePath(QStringLiteral("body"));
        QProcess process;
        QStringList arguments{QStringLiteral("-s"), QStringLiteral("--path-as-is"), QStringLiteral("-D"), headers,
                              QStringLiteral("-o"), body, QStringLiteral("-w"), QStringLiteral("%{http_code}")};
        arguments << extra << url;
        process.start(QStringLiteral("curl"), arguments);
        process.waitForFinished(30000);
        CurlAnswer answer;
        answer.status = process.readAllStandardOutput().toInt();
        answer.body = test::readFile(body);
        answer.headers = QString::fromLatin1(test::readFile(headers));
        return answer;
    }

    static QString header(const CurlAnswer& answer, const QString& name)
    {
        const QRegularExpression line(QStringLiteral("(?im)^") + name + QStringLiteral(":\\s*([^\\r\\n]*)"));
        return line.match(answer.headers).captured(1);
    }

    // cmp, not our own comparison: the bytes of `body` are the file's from `skip` on.
    bool sameAsFile(const QByteArray& body, const QString& file, qint64 skip) const
    {
        const QString got = path(QStringLiteral("got"));
        test::writeFile(got, body);
        QProcess cmp;
        cmp.start(QStringLiteral("cmp"), {QStringLiteral("-n"), QString::number(body.size()), got, file,
                                         QStringLiteral("0"), QString::number(skip)});
        cmp.waitForFinished(10000);
        return cmp.exitStatus() == QProcess::NormalExit && cmp.exitCode() == 0;
    }

    // A file of random bytes, longer than what the server sends in one go.
    QString makeLargeFile(const QString& name, qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator random(11);
        for (char& byte : bytes)
            byte = static_cast<char>(random.bounded(256));
        EXPECT_TRUE(test::writeFile(path(name), bytes));
        return path(name);
    }

    QTemporaryDir dir_;
};

TEST_F(MediaServer, AnswersTheDefaultPageOnLoopbackOnly)
{
    const QString base = WebServer::shared().url();
    EXPECT_TRUE(base.startsWith(QStringLiteral("http://127.0.0.1:"))) << base.toStdString();
    for (const char* page : {"", "index.html", "anything/else"}) {
        const CurlAnswer answer = curl(base + QLatin1String(page));
        EXPECT_EQ(answer.status, 200) << page;
        EXPECT_EQ(answer.body, QByteArray("<html><body><p>Hello</p></body></html>"));
    }
}

TEST_F(MediaServer, ServesAPickedPictureAsJpegUnderARandomName)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path(QStringLiteral("red.png"))));
    DlnaMediaManager& registry = DlnaMediaManager::shared();
    const QString name = registry.addMedia(path(QStringLiteral("red.png")), QStringLiteral("image"));
    const QString again = registry.addMedia(path(QStringLiteral("red.png")), QStringLiteral("image"));
    const QRegularExpression shape(QRegularExpression::escape(WebServer::shared().url())
                                   + QStringLiteral("images/[0-9a-f]{32}\\.png"));
    EXPECT_TRUE(shape.match(name).hasMatch()) << name.toStdString();
    EXPECT_NE(name, again);
    EXPECT_TRUE(registry.addMedia(path(QStringLiteral("red.png")), QStringLiteral("Image")).contains(QLatin1String("/videos/")));

    const CurlAnswer answer = curl(name);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header(answer, QStringLiteral("Content-Type")), QStringLiteral("image/jpeg"));
    const QImage served = QImage::fromData(answer.body, "JPEG");
    ASSERT_FALSE(served.isNull());
    EXPECT_EQ(served.size(), picture.size());
    EXPECT_GT(qRed(served.pixel(10, 10)), 200);

    // A name from the other route, and every name once the registry is emptied, is not found.
    EXPECT_EQ(curl(QString(name).replace(QLatin1String("/images/"), QLatin1String("/videos/"))).status, 404);
    registry.removeAllMedia();
    EXPECT_EQ(curl(name).status, 404);
    EXPECT_EQ(curl(again).status, 404);

    // A list restored by a reconnection is served again under its names, and only what it names; a
    // second clearing of the empty registry keeps what can come back.
    const QString unknown = WebServer::shared().url() + QStringLiteral("images/00000000000000000000000000000000.png");
    EXPECT_EQ(registry.restoreMedia({name, unknown}), 1);
    EXPECT_EQ(curl(name).status, 200);
    EXPECT_EQ(curl(again).status, 404);
    EXPECT_EQ(curl(unknown).status, 404);
    registry.removeAllMedia();
    registry.removeAllMedia();
    EXPECT_EQ(curl(name).status, 404);
    EXPECT_EQ(registry.restoreMedia({name, name}), 1);
    EXPECT_EQ(curl(name).status, 200);
}

TEST_F(MediaServer, ServesVideoByteRangesExactly)
{
    const QString file = makeVideo(QStringLiteral("clip.mp4"));
    const qint64 size = QFileInfo(file).size();
    ASSERT_GT(size, 4096);
    const QString name = DlnaMediaManager::shared().addMedia(file, QStringLiteral("video"));

    const CurlAnswer whole = curl(name);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), size);
    EXPECT_TRUE(sameAsFile(whole.body, file, 0));
    EXPECT_EQ(header(whole, QStringLiteral("Accept-Ranges")), QStringLiteral("bytes"));

    struct Part {
        QString range;
        qint64 first;
        qint64 last;
    };
    const Part parts[] = {
        {QStringLiteral("bytes=0-1023"), 0, 1023},
        {QStringLiteral("bytes=1000-"), 1000, size - 1},
        {QStringLiteral("bytes=-100"), size - 100, size - 1},
        {QStringLiteral("bytes=%1-%2").arg(size - 10).arg(size + 500), size - 10, size - 1},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.range.toStdString());
        const CurlAnswer answer = curl(name, {QStringLiteral("-H"), QStringLiteral("Range: ") + part.range});
        EXPECT_EQ(answer.status, 206);
        EXPECT_EQ(answer.body.size(), part.last - part.first + 1);
        EXPECT_TRUE(sameAsFile(answer.body, file, part.first));
        EXPECT_EQ(header(answer, QStringLiteral("Content-Range")),
                  QStringLiteral("bytes %1-%2/%3").arg(part.first).arg(part.last).arg(size));
    }

    const CurlAnswer beyond = curl(name, {QStringLiteral("-H"), QStringLiteral("Range: bytes=%1-").arg(size)});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(header(beyond, QStringLiteral("Content-Range")), QStringLiteral("bytes */%1").arg(size));

    // Several ranges, and a header that does not parse as byte ranges, are ignored: the whole file, as
    // RFC 9110 says (the HTTP library would refuse the latter with a bare 416 before the route).
    for (const char* range : {"bytes=0-9,100-199", "bytes=50-10", "bytes=5-2", "bytes=x-y", "bytes=abc", "pages=1-2"}) {
        const CurlAnswer answer = curl(name, {QStringLiteral("-H"), QStringLiteral("Range: ") + QLatin1String(range)});
        EXPECT_EQ(answer.status, 200) << range;
        EXPECT_EQ(answer.body.size(), size) << range;
        EXPECT_TRUE(header(answer, QStringLiteral("Content-Range")).isEmpty()) << range;
    }
    // The header's name in any case.
    const CurlAnswer lower = curl(name, {QStringLiteral("-H"), QStringLiteral("range: bytes=0-9")});
    EXPECT_EQ(lower.status, 206);
    EXPECT_EQ(lower.body.size(), 10);
}

TEST_F(MediaServer, SendsLongBodiesExactlyAndServesSeveralOnOneConnection)
{
    constexpr qint64 kSpan = 8 * 1024 * 1024; // what the server sends from a file in one call
    constexpr qint64 kSize = 2 * kSpan + 12345;
    const QString file = makeLargeFile(QStringLiteral("long.mp4"), kSize);
    const QString name = DlnaMediaManager::shared().addMedia(file, QStringLiteral("video"));

    const CurlAnswer whole = curl(name);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), kSize);
    EXPECT_TRUE(sameAsFile(whole.body, file, 0));
    const std::pair<qint64, qint64> parts[] = {{kSpan - 10, kSpan + 10}, {1, kSize - 2}, {kSpan, 2 * kSpan}};
    for (const auto& [first, last] : parts) {
        SCOPED_TRACE(last);
        const CurlAnswer answer = curl(name, {QStringLiteral("-H"), QStringLiteral("Range: bytes=%1-%2").arg(first).arg(last)});
        EXPECT_EQ(answer.status, 206);
        EXPECT_EQ(answer.body.size(), last - first + 1);
        EXPECT_TRUE(sameAsFile(answer.body, file, first));
    }

    const CurlAnswer head = curl(name, {QStringLiteral("-I")});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(header(head, QStringLiteral("Content-Length")), QString::number(kSize));

    // Three ranges on one connection, as a player asks them (the second across the edge of what is sent
    // in one go): curl opens one connection for all.
    QTemporaryDir out;
    QProcess process;
    QStringList arguments;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            arguments << QStringLiteral("--next");
        arguments << QStringLiteral("-s") << QStringLiteral("-w") << QStringLiteral("%{num_connects} ")
                  << QStringLiteral("-r") << QStringLiteral("%1-%2").arg(i * (kSpan - 50000)).arg(i * (kSpan - 50000) + 99999)
                  << QStringLiteral("-o") << out.filePath(QString::number(i)) << name;
    }
    process.start(QStringLiteral("curl"), arguments);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.readAllStandardOutput().trimmed(), QByteArray("1 0 0"));
    for (int i = 0; i < 3; ++i) {
        const QByteArray body = test::readFile(out.filePath(QString::number(i)));
        EXPECT_EQ(body.size(), 100000) << i;
        EXPECT_TRUE(sameAsFile(body, file, i * (kSpan - 50000))) << i;
    }
}

// A player drops a connection in the middle of a body whenever it seeks. That costs the server only that
// connection, even in a process where a broken pipe ends the process.
TEST_F(MediaServer, APlayerThatHangsUpMidBodyLeavesTheServerServing)
{
    const QString file = makeLargeFile(QStringLiteral("long.mp4"), 24 * 1024 * 1024);
    const QString name = DlnaMediaManager::shared().addMedia(file, QStringLiteral("video"));
    const QUrl url(name);
    struct sigaction brokenPipe {};
    brokenPipe.sa_handler = SIG_DFL;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGPIPE, &brokenPipe, &previous), 0);

    for (int i = 0; i < 5; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(url.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const QByteArray request = "GET " + url.path().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(::write(fd, request.constData(), request.size()), request.size());
        char some[65536];
        EXPECT_GT(::read(fd, some, sizeof some), 0);
        ::close(fd);
    }
    const CurlAnswer after = curl(name, {QStringLiteral("-H"), QStringLiteral("Range: bytes=100-199")});
    EXPECT_EQ(after.status, 206);
    EXPECT_TRUE(sameAsFile(after.body, file, 100));
    // Let the connections' sends fail while a broken pipe still ends the process, then restore.
    QThread::msleep(500);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

// More players at once than the server has threads: the connections beyond wait for a free thread and
// each gets its own bytes.
TEST_F(MediaServer, ServesMoreConnectionsAtOnceThanItHasThreads)
{
    constexpr int kConnections = 40;
    constexpr qint64 kPart = 3 * 1024 * 1024;
    const QString file = makeLargeFile(QStringLiteral("long.mp4"), 8 * 1024 * 1024);
    const QString name = DlnaMediaManager::shared().addMedia(file, QStringLiteral("video"));
    QTemporaryDir out;
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("--parallel"), QStringLiteral("--parallel-immediate"),
                          QStringLiteral("--parallel-max"), QString::number(kConnections)};
    for (int i = 0; i < kConnections; ++i) {
        if (i > 0)
            arguments << QStringLiteral("--next"); // a range and an output of its own for each transfer
        arguments << QStringLiteral("-r") << QStringLiteral("%1-%2").arg(i * 100000).arg(i * 100000 + kPart - 1)
                  << QStringLiteral("-o") << out.filePath(QString::number(i)) << name;
    }
    QProcess process;
    process.start(QStringLiteral("curl"), arguments);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    for (int i = 0; i < kConnections; ++i) {
        const QByteArray body = test::readFile(out.filePath(QString::number(i)));
        EXPECT_EQ(body.size(), kPart) << i;
        EXPECT_TRUE(sameAsFile(body, file, i * 100000)) << i;
    }
}

// A player keeps its connection open between requests, and one may connect without asking anything:
// stopping the server closes both at once instead of waiting for them to time out.
TEST_F(MediaServer, StopsAtOnceWhileConnectionsWaitForTheirNextRequest)
{
    const QString file = makeLargeFile(QStringLiteral("long.mp4"), 1024 * 1024);
    const QUrl url(DlnaMediaManager::shared().addMedia(file, QStringLiteral("video")));
    const auto connectToServer = [&url] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(url.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const timeval patience{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        return fd;
    };
    // The server waits five seconds for a connection's next request (its keep-alive and read timeouts),
    // counted from the request it answered or from the connection's start: a stop that waited for them
    // would end no sooner than five seconds after this clock started, however fast the machine.
    QElapsedTimer sinceFirstRequest;
    sinceFirstRequest.start();
    const int kept = connectToServer();
    const QByteArray request = "GET " + url.path().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-9\r\n\r\n";
    ASSERT_EQ(::write(kept, request.constData(), request.size()), request.size());
    const QByteArray ending = "\r\n\r\n" + test::readFile(file).left(10);
    QByteArray answer;
    char some[4096];
    while (!answer.endsWith(ending)) {
        const ssize_t got = ::read(kept, some, sizeof some);
        ASSERT_GT(got, 0);
        answer.append(some, got);
    }
    const int silent = connectToServer();

    WebServer::shared().stop();
    EXPECT_LT(sinceFirstRequest.elapsed(), 5000);
    for (const int fd : {kept, silent}) {
        // Closed by the server: the end of the stream, or a reset where it was never accepted.
        const ssize_t got = ::read(fd, some, sizeof some);
        EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << std::strerror(errno);
        ::close(fd);
    }
}

// A connection takes its options from the listening socket. The read timeout: a client that starts a
// request and never ends it is answered and dropped once the timeouts pass (the thread would otherwise wait on it
// for ever), also one that connected before the server began serving. The addresses: each request knows the client's and its own, bound to one address or to all.
TEST(FileBodyServerTest, ConnectionsKeepTheListeningSocketsTimeoutAndKnowBothAddresses)
{
    for (const char* host : {"127.0.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        FileBodyServer server;
        server.set_read_timeout(0, 300'000);
        server.set_keep_alive_timeout(1);
        server.Get("/", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.remote_addr + " " + req.local_addr + ":" + std::to_string(req.local_port), "text/plain");
        });
        const int port = server.bind_to_any_port(host);
        ASSERT_GT(port, 0);

        const int stalled = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const timeval patience{10, 0};
        ::setsockopt(stalled, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        const QByteArray begun = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        ASSERT_EQ(::write(stalled, begun.constData(), begun.size()), begun.size());
        std::thread serving([&server] { server.serve(); });
        // The server may answer the broken request before it closes the connection.
        char some[256];
        ssize_t got;
        while ((got = ::read(stalled, some, sizeof some)) > 0) {
        }
        EXPECT_TRUE(got == 0 || errno == ECONNRESET) << "still open after 10 s";
        ::close(stalled);

        const QByteArray answer = test::runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:%1/").arg(port)});
        EXPECT_EQ(answer.toStdString(), "127.0.0.1 127.0.0.1:" + std::to_string(port));

        server.stopServing();
        serving.join();
    }
}

TEST_F(MediaServer, APictureIsEncodedOnceForItsRegistration)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path(QStringLiteral("picture.png"))));
    const QString name = DlnaMediaManager::shared().addMedia(path(QStringLiteral("picture.png")), QStringLiteral("image"));
    const CurlAnswer first = curl(name);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(curl(name).body, first.body);

    // The file changes: its registration keeps the JPEG it made, a new registration makes a new one.
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path(QStringLiteral("picture.png"))));
    EXPECT_EQ(curl(name).body, first.body);
    const QString again = DlnaMediaManager::shared().addMedia(path(QStringLiteral("picture.png")), QStringLiteral("image"));
    const QImage served = QImage::fromData(curl(again).body, "JPEG");
    ASSERT_FALSE(served.isNull());
    EXPECT_GT(qBlue(served.pixel(10, 10)), 200);
}

TEST_F(MediaServer, AThumbnailFollowsItsFileWhenTheFileChanges)
{
    const QString file = makeVideo(QStringLiteral("clip.mp4"));
    EXPECT_EQ(DlnaMediaManager::shared().videoThumbnail(file).size(), QSize(320, 180));
    EXPECT_EQ(DlnaMediaManager::shared().videoThumbnail(file).size(), QSize(320, 180));
    makeVideo(QStringLiteral("clip.mp4"), {QStringLiteral("-vf"), QStringLiteral("transpose=1")});
    EXPECT_EQ(DlnaMediaManager::shared().videoThumbnail(file).size(), QSize(180, 320));
}

TEST_F(MediaServer, AnswersNotFoundForWhatIsNotRegistered)
{
    const QString file = makeVideo(QStringLiteral("clip.mp4"));
    const QString name = DlnaMediaManager::shared().addMedia(file, QStringLiteral("video"));
    const QString base = WebServer::shared().url();
    const QString servedPath = QUrl(name).path();
    const QStringList refused{
        base + QStringLiteral("videos/00000000000000000000000000000000.mp4"),
        base + QStringLiteral("videos/%2e%2e%2f%2e%2e%2fetc%2fpasswd"),
        base + QStringLiteral("videos/../../etc/passwd"),
        base + QStringLiteral("images/..%2f..%2f..%2fetc%2fpasswd"),
        base + QStringLiteral("%2e%2e/%2e%2e/etc/passwd"),
        base + QStringLiteral("screenshot/") + QUrl(name).fileName(),
        base + QStringLiteral("videos/x/..") + servedPath,
        base + QStringLiteral("videos/") + QUrl(name).fileName() + QStringLiteral("%00.mp4"),
        base + QStringLiteral("videos/") + file.mid(1), // the local path itself
    };
    for (const QString& url : refused)
        EXPECT_EQ(curl(url).status, 404) << url.toStdString();
    EXPECT_EQ(curl(name).status, 200);
}

TEST_F(MediaServer, ServesAPictureMadeInMemoryAsJpeg)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString url = DlnaMediaManager::shared().addScreenshot(picture);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/screenshot/[0-9a-f]{32}\\.jpg$")).match(url).hasMatch())
        << url.toStdString();
    const CurlAnswer answer = curl(url);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header(answer, QStringLiteral("Content-Type")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(QImage::fromData(answer.body, "JPEG").size(), picture.size());
    DlnaMediaManager::shared().removeAllMedia();
    EXPECT_EQ(curl(url).status, 404);

    // Without a running server nothing can be fetched, so nothing is registered.
    WebServer::shared().stop();
    EXPECT_TRUE(DlnaMediaManager::shared().addScreenshot(picture).isEmpty());
    EXPECT_EQ(DlnaMediaManager::shared().servedCount(), 0);
}

TEST_F(MediaServer, ThumbnailsComeUprightFromRotatedVideos)
{
    const QImage plain = DlnaMediaManager::shared().videoThumbnail(makeVideo(QStringLiteral("wide.mp4")));
    EXPECT_EQ(plain.size(), QSize(320, 180));
    // As a phone films upright: the stored picture is wide, the track's display matrix turns it.
    const QString stored = makeVideo(QStringLiteral("stored.mp4"));
    const QString portrait = path(QStringLiteral("portrait.mp4"));
    ASSERT_TRUE(test::ffmpeg({"-loglevel", "error", "-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", portrait}));
    const QImage turned = DlnaMediaManager::shared().videoThumbnail(portrait);
    EXPECT_EQ(turned.size(), QSize(180, 320));
    // A file that is no video gives the stand-in picture, not an empty one.
    test::writeFile(path(QStringLiteral("not-a-video.mp4")), QByteArray("nothing here"));
    const QImage standIn = DlnaMediaManager::shared().videoThumbnail(path(QStringLiteral("not-a-video.mp4")));
    EXPECT_FALSE(standIn.isNull());
    EXPECT_FALSE(DlnaMediaManager::shared().videoThumbnail(path(QStringLiteral("missing.mp4"))).isNull());
}

TEST_F(MediaServer, ChromiumVideoSeeksInAServedVideo)
{
    // The page tells a listener of the test's own what became of the seek; Chromium runs, in real time,
    // until it has (a budget of virtual time may run out before the video has loaded on a busy machine).
    QTcpServer report;
    ASSERT_TRUE(report.listen(QHostAddress::LocalHost));
    QString outcome;
    QObject::connect(&report, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = report.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&outcome, socket] {
                if (!socket->canReadLine())
                    return;
                // "GET /seeked%203.0 HTTP/1.1"
                const QByteArray target = socket->readLine().split(' ').value(1);
                outcome = QUrl::fromPercentEncoding(target.mid(1));
                socket->write("HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
    const QString name = DlnaMediaManager::shared().addMedia(makeVideo(QStringLiteral("clip.mp4")), QStringLiteral("video"));
    const QString page = path(QStringLiteral("seek.html"));
    test::writeFile(page, QStringLiteral("<html><body><video id=v muted preload=auto src='%1'></video><script>"
                                         "const v = document.getElementById('v');"
                                         "const tell = (what) => fetch('http://127.0.0.1:%2/' + encodeURIComponent(what));"
                                         "v.addEventListener('loadedmetadata', () => { v.currentTime = 3; });"
                                         "v.addEventListener('seeked', () => { tell('seeked ' + v.currentTime.toFixed(1)); });"
                                         "v.addEventListener('error', () => { tell('error'); });"
                                         "</script></body></html>")
                              .arg(name)
                              .arg(report.serverPort())
                              .toUtf8());
    QTemporaryDir profile;
    QProcess chromium;
    chromium.start(QStringLiteral("chromium"),
                   {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                    QStringLiteral("--user-data-dir=") + profile.path(), QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(chromium.waitForStarted());
    const bool told = test::waitUntil([&] { return !outcome.isEmpty(); }, 90000);
    chromium.kill();
    chromium.waitForFinished();
    EXPECT_TRUE(told) << chromium.readAllStandardError().right(2000).toStdString();
    EXPECT_EQ(outcome, QStringLiteral("seeked 3.0"));
}

} // namespace
} // namespace lc
