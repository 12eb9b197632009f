#pragma once

// A small HTTP service on loopback for the tests (cpp-httplib on a thread of its own): it answers
// scripted routes and records every request it got. The log-service form checks the "Signature" of each
// request the way the real service does, recomputing it from "Signature-Time" with its own HMAC.

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace lc::test {

class LocalHttpService {
public:
    struct Request {
        std::string method;
        std::string path;
        // The path with its query, as sent.
        std::string target;
        std::map<std::string, std::string> headers;
        std::string body;
        std::string header(const std::string& name) const;
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    using Route = std::function<Answer(const Request&)>;

    LocalHttpService();
    ~LocalHttpService();
    LocalHttpService(const LocalHttpService&) = delete;
    LocalHttpService& operator=(const LocalHttpService&) = delete;

    // Listens on 127.0.0.1 on a free port; false when it cannot.
    bool start();
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QString address() const;

    // Answers `method` requests whose path begins with `pathPrefix`; later routes win. Unrouted: 404.
    void route(const std::string& method, const std::string& pathPrefix, Route answer);
    void route(const std::string& method, const std::string& pathPrefix, Answer answer);

    std::vector<Request> requests() const;
    int count(const std::string& method) const;

    // A loopback port nothing listens on.
    static quint16 unusedPort();

    // Base64 of HMAC-SHA256 of `time` keyed with `key`, computed with OpenSSL here.
    static std::string signature(const std::string& key, const std::string& time);
    static bool isSignedWith(const Request& request, const std::string& key);

private:
    struct Server;
    std::unique_ptr<Server> server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<std::tuple<std::string, std::string, Route>> routes_;
};

// The log service: POST of the upload-address request and PUT of the archive, both checked for a
// signature made with `apiKey`; a request that is not signed right gets 401.
class FakeLogService : public LocalHttpService {
public:
    static constexpr const char* kUploadPath = "/api/v1/log/upload";
    static constexpr const char* kArchivePath = "/archives/";
    // A key of the service's form (a word, an underscore, 32 letters and digits), for tests.
    static constexpr const char* kExampleKey = "logsvc_0123456789abcdefABCDEF0123456789ab";

    explicit FakeLogService(std::string apiKey);

    // Default: 200 {"upload_url": "<address>/archives/<log_file>"}.
    void answerAddressRequest(Answer answer);
    // Default: 200 with an empty body.
    void answerUpload(Answer answer);

    const std::string& apiKey() const { return apiKey_; }
    std::vector<Request> uploads() const;

private:
    void signedRoute(const std::string& method, const std::string& pathPrefix, Route answer);

    std::string apiKey_;
};

} // namespace lc::test
