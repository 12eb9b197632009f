#include "LocalHttpService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <thread>

namespace lc::test {

struct LocalHttpService::Server {
    httplib::Server http;
    std::thread thread;
};

std::string LocalHttpService::Request::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return value;
    }
    return {};
}

LocalHttpService::LocalHttpService() : server_(std::make_unique<Server>()) {}

LocalHttpService::~LocalHttpService()
{
    stop();
}

bool LocalHttpService::start()
{
    auto handle = [this](const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        request.target = in.target;
        for (const auto& [key, value] : in.headers)
            request.headers.emplace(key, value);
        request.body = in.body;
        Route chosen;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
                if (std::get<0>(*it) == in.method && in.path.rfind(std::get<1>(*it), 0) == 0) {
                    chosen = std::get<2>(*it);
                    break;
                }
            }
        }
        const Answer answer = chosen ? chosen(request) : Answer{404, "not found", "text/plain"};
        out.status = answer.status;
        out.set_content(answer.body, answer.contentType.c_str());
    };
    for (const char* method : {"GET", "POST", "PUT"}) {
        const std::string name = method;
        if (name == "GET")
            server_->http.Get(".*", handle);
        else if (name == "POST")
            server_->http.Post(".*", handle);
        else
            server_->http.Put(".*", handle);
    }
    // One request per connection, so that stop() never waits for an idle keep-alive.
    server_->http.set_keep_alive_max_count(1);
    port_ = server_->http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return false;
    server_->thread = std::thread([this] { server_->http.listen_after_bind(); });
    // Requests are queued by the bound socket already; this only keeps stop() from racing the start.
    while (!server_->http.is_running())
        std::this_thread::yield();
    return true;
}

void LocalHttpService::stop()
{
    if (!server_->thread.joinable())
        return;
    server_->http.stop();
    server_->thread.join();
}

QString LocalHttpService::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void LocalHttpService::route(const std::string& method, const std::string& pathPrefix, Route answer)
{
    std::lock_guard lock(mutex_);
    routes_.emplace_back(method, pathPrefix, std::move(answer));
}

void LocalHttpService::route(const std::string& method, const std::string& pathPrefix, Answer answer)
{
    route(method, pathPrefix, [answer](const Request&) { return answer; });
}

std::vector<LocalHttpService::Request> LocalHttpService::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int LocalHttpService::count(const std::string& method) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [&method](const Request& r) { return r.method == method; }));
}

quint16 LocalHttpService::unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

std::string LocalHttpService::signature(const std::string& key, const std::string& time)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(time.data()),
         time.size(), digest, &length);
    std::string encoded(4 * ((length + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length));
    return encoded;
}

bool LocalHttpService::isSignedWith(const Request& request, const std::string& key)
{
    const std::string time = request.header("Signature-Time");
    return !time.empty() && request.header("Signature") == signature(key, time);
}

FakeLogService::FakeLogService(std::string apiKey) : apiKey_(std::move(apiKey))
{
    signedRoute("POST", kUploadPath, [this](const Request& request) -> Answer {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        const QString url = address() + QString::fromLatin1(kArchivePath) + body.value("log_file").toString();
        return {200, QJsonDocument(QJsonObject{{"upload_url", url}}).toJson(QJsonDocument::Compact).toStdString()};
    });
    answerUpload({200, "", "text/plain"});
}

void FakeLogService::signedRoute(const std::string& method, const std::string& pathPrefix, Route answer)
{
    route(method, pathPrefix, [key = apiKey_, answer = std::move(answer)](const Request& request) -> Answer {
        if (!isSignedWith(request, key))
            return {401, R"({"error":"bad signature"})"};
        return answer(request);
    });
}

void FakeLogService::answerAddressRequest(Answer answer)
{
    signedRoute("POST", kUploadPath, [answer](const Request&) { return answer; });
}

void FakeLogService::answerUpload(Answer answer)
{
    signedRoute("PUT", kArchivePath, [answer](const Request&) { return answer; });
}

std::vector<LocalHttpService::Request> FakeLogService::uploads() const
{
    std::vector<Request> puts;
    for (const Request& request : requests())
        if (request.method == "PUT")
            puts.push_back(request);
    return puts;
}

} // namespace lc::test
