#pragma once

// The log service's HTTP side: signed headers, a JSON request helper, the request for an upload address
// and the upload of a file. Stateless; callable from any thread; every callback runs once, on the main
// thread. The service's address and API key are settings of this computer, never part of the program:
// without them nothing is sent.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace lc {

struct LogServiceSettings {
    // User defaults holding the service's base address ("https://logs.example.net") and its API key.
    static constexpr const char* kAddressKey = "logServiceAddress";
    static constexpr const char* kAPIKeyKey = "logServiceAPIKey";

    QString baseAddress;
    QString apiKey;

    // Both set, and the address an http or https URL with a host.
    bool isConfigured() const;
    static LogServiceSettings current();
};

class APIManager {
public:
    static constexpr const char* kUploadPath = "/api/v1/log/upload";
    static constexpr const char* kSignatureHeader = "Signature";
    static constexpr const char* kSignatureTimeHeader = "Signature-Time";
    // How long a request may stall before it fails; the HTTP client sets none of its own.
    static constexpr int kTransferTimeoutMs = 60000;

    using Headers = QMap<QString, QString>;
    using JsonSuccess = std::function<void(const QJsonObject& answer)>;
    // An error text when the request failed or the body was not JSON; the status when an HTTP answer came.
    using JsonFailure = std::function<void(std::optional<QString> error, std::optional<int> statusCode)>;
    using UploadSuccess = std::function<void()>;
    using UploadFailure = std::function<void(std::optional<QString> error)>;

    // "Signature-Time" = whole seconds since 1970 (truncated), "Signature" = Base64 of HMAC-SHA256 of that
    // text keyed with the API key.
    static Headers signedHeaders();
    static Headers signedHeaders(const QString& apiKey, double secondsSince1970);

    // Sends `parameters` as a compact JSON body; success only for a 2xx answer whose body is a JSON object.
    static void requestData(const QByteArray& method, const QString& url, const std::optional<QJsonObject>& parameters,
                            const Headers& headers, JsonSuccess success, JsonFailure failure);
    // POST of `parameters` to the service's upload path with fresh signed headers.
    static void requestUploadURL(const QJsonObject& parameters, JsonSuccess success, JsonFailure failure);
    // PUT of the file's bytes, streamed from disk, with fresh signed headers; success is any 2xx status.
    // Only http and https addresses are used, and only https when the service itself is https.
    static void uploadFile(const QString& filePath, const QString& uploadUrl, UploadSuccess success,
                           UploadFailure failure);

    // The size in bytes of the file at `path`, 0 (logged) when it cannot be read.
    static quint64 fileSize(const QString& path);

    // A decoded body: JSON text of any top-level value, none when it does not parse.
    static std::optional<QJsonValue> decodeBody(const QByteArray& body);
};

} // namespace lc
