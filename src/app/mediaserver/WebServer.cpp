#include "app/mediaserver/WebServer.h"

#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/mediaserver/ByteRange.h"
#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/FileBodyServer.h"
#include "app/mediaserver/RequestHead.h"
#include "app/mediaserver/ServedPath.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/NetworkRoute.h"

#include <QFileInfo>

#include <httplib.h>

namespace lc {
namespace {

constexpr const char* kDefaultPage = "<html><body><p>Hello</p></body></html>";

void notFound(httplib::Response& res)
{
    res.status = 404;
    res.body.clear();
}

const char* videoContentType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v"))
        return "video/mp4";
    if (suffix == QLatin1String("webm"))
        return "video/webm";
    if (suffix == QLatin1String("mov"))
        return "video/quicktime";
    return "application/octet-stream";
}

// Picture files and pictures made in memory alike: the JPEG made for their registration.
void servePicture(const QString& path, httplib::Response& res)
{
    // The first request for a picture encodes it.
    FileBodyServer::beforeLongWork();
    const std::shared_ptr<const std::string> body = DlnaMediaManager::shared().jpegForRequest(path);
    if (!body)
        return notFound(res);
    res.set_content_provider(body->size(), "image/jpeg",
                             [body](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
                                 return sink.write(body->data() + offset, wanted);
                             });
}

void serveVideo(const QString& path, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<QString> file = DlnaMediaManager::shared().filePathForRequest(path);
    if (!file)
        return notFound(res);
    auto opened = std::make_shared<const ReadOnlyFile>(QFile::encodeName(*file).constData());
    if (!opened->isOpen())
        return notFound(res);
    const std::uint64_t length = opened->length();
    res.set_header("Accept-Ranges", "bytes");
    // The range is answered here, by RFC 9110, rather than by the library: a header that does not parse
    // is ignored (the whole file).
    const ByteRangeAnswer range = answerByteRange(req.get_header_value(kRequestRangeHeader), length);
    std::uint64_t first = 0;
    std::uint64_t count = length;
    switch (range.kind) {
    case ByteRangeAnswer::Kind::unsatisfiable:
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(length));
        return;
    case ByteRangeAnswer::Kind::part:
        res.status = 206;
        first = range.first;
        count = range.length();
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last)
                                            + "/" + std::to_string(length));
        break;
    case ByteRangeAnswer::Kind::whole:
        res.status = 200;
        break;
    }
    FileBodyServer::setFileBody(res, std::move(opened), first, count, videoContentType(*file));
}

void answer(const httplib::Request& req, httplib::Response& res, const QHostAddress& board)
{
    const QString path = QString::fromStdString(req.path);
    const ServedRoute route = servedRoute(req.path);
    if (route == ServedRoute::image || route == ServedRoute::video) {
        LC_LOG_INFO("[WebServer] request path {}", req.path);
        // The user's files go to the board alone; a preview or a thumbnail to whoever has its name.
        if (!board.isNull() && !board.isEqual(QHostAddress(QString::fromStdString(req.remote_addr)), QHostAddress::TolerantConversion)) {
            LC_LOG_WARN("[WebServer] {} is not the board: refused", req.remote_addr);
            res.status = 403;
            return;
        }
    }
    switch (route) {
    case ServedRoute::defaultPage:
        res.set_content(kDefaultPage, "text/html");
        return;
    case ServedRoute::image:
        return servePicture(path, res);
    case ServedRoute::video:
        return serveVideo(path, req, res);
    case ServedRoute::screenshot:
        return servePicture(path, res);
    case ServedRoute::refused:
        return notFound(res);
    }
}

} // namespace

WebServer& WebServer::shared()
{
    static WebServer server;
    return server;
}

WebServer::~WebServer()
{
    stop();
}

bool WebServer::isRunning() const
{
    std::lock_guard guard(lock_);
    return server_ != nullptr;
}

QHostAddress WebServer::addressTowardsBoard()
{
    const QHostAddress board(HomeManger::shared().hostIP);
    QHostAddress local = sourceAddressTowards(board);
    if (local.isNull()) {
        // No board known (or no route to it): only this computer can reach the server then.
        LC_LOG_WARN("[WebServer] no route to the board '{}': serving on loopback only", board.toString().toStdString());
        local = QHostAddress(QHostAddress::LocalHost);
    }
    return local;
}

quint16 WebServer::configuredPort()
{
    const std::optional<qint64> port =
        HomeManger::shared().storage().integerValue(QString::fromLatin1(settings::kMediaServerPort));
    if (port && *port >= 0 && *port <= 65535)
        return static_cast<quint16>(*port);
    return kDefaultPort;
}

void WebServer::ensureRunning()
{
    const QHostAddress wanted = addressTowardsBoard();
    {
        std::lock_guard guard(lock_);
        board_ = QHostAddress(HomeManger::shared().hostIP);
        if (server_ && address_ == wanted)
            return;
    }
    stop();
    start(wanted, configuredPort());
    LC_LOG_INFO("[WebServer] start with ip : {}", url().toStdString());
}

bool WebServer::start(const QHostAddress& address, quint16 port)
{
    stop();
    auto server = std::make_unique<FileBodyServer>();
    server->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res, board()); });
    const std::string host = address.toString().toStdString();
    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port(host);
    else if (!server->bind_to_port(host, port))
        bound = -1;
    if (bound <= 0) {
        LC_LOG_ERROR("[WebServer] cannot listen on {} port {}", host, port);
        return false;
    }
    FileBodyServer* raw = server.get();
    std::lock_guard guard(lock_);
    server_ = std::move(server);
    address_ = address;
    const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol
                              ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                              : address.toString();
    url_ = QStringLiteral("http://%1:%2/").arg(shown).arg(bound);
    thread_ = std::thread([raw] { raw->serve(); });
    return true;
}

void WebServer::stop()
{
    std::unique_ptr<FileBodyServer> server;
    std::thread thread;
    {
        std::lock_guard guard(lock_);
        server = std::move(server_);
        thread = std::move(thread_);
        url_.clear();
        address_ = {};
    }
    if (server)
        server->stopServing();
    if (thread.joinable())
        thread.join();
}

QHostAddress WebServer::board() const
{
    std::lock_guard guard(lock_);
    return board_;
}

void WebServer::setBoard(const QHostAddress& board)
{
    std::lock_guard guard(lock_);
    board_ = board;
}

QString WebServer::url() const
{
    std::lock_guard guard(lock_);
    return url_;
}

} // namespace lc
