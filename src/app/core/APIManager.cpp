#include "app/core/APIManager.h"

#include "app/core/HomeManger.h"
#include "app/core/StringHelpers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <cmath>

namespace lc {
namespace {

QNetworkAccessManager& network()
{
    static QNetworkAccessManager* manager = [] {
        auto* made = new QNetworkAccessManager(QCoreApplication::instance());
        made->setTransferTimeout(APIManager::kTransferTimeoutMs);
        return made;
    }();
    return *manager;
}

bool isWebURL(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QString describe(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The headers as the log may show them: the signature is withheld.
QString describeHeaders(const APIManager::Headers& headers)
{
    QJsonObject shown;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        shown.insert(it.key(), it.key() == QLatin1String(APIManager::kSignatureHeader) ? QStringLiteral("<withheld>")
                                                                                       : it.value());
    return describe(shown);
}

QNetworkRequest makeRequest(const QUrl& url, const APIManager::Headers& headers)
{
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

// What a finished request gave: the decoded body, the status when an HTTP answer came, and the
// client's error text for a transfer that failed or a body that did not parse.
struct Finished {
    std::optional<QJsonValue> decoded;
    std::optional<int> status;
    std::optional<QString> error;
    bool is2xx() const { return status && *status >= 200 && *status <= 299; }
};

// Runs `decide` once `reply` has finished, with the response and status logged around it.
void whenFinished(QNetworkReply* reply, std::function<void(const Finished&)> decide)
{
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, decide = std::move(decide)] {
        reply->deleteLater();
        Finished finished;
        finished.decoded = APIManager::decodeBody(reply->readAll());
        LC_LOG_DEBUG("[APIManager] response data: {}",
                     finished.decoded ? describe(*finished.decoded) : QStringLiteral("empty"));
        if (const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); status.isValid())
            finished.status = status.toInt();
        if (!finished.status || !finished.decoded)
            finished.error = reply->errorString();
        decide(finished);
        if (finished.status)
            LC_LOG_DEBUG("[APIManager] statusCode: {}", *finished.status);
        else
            LC_LOG_DEBUG("[APIManager] status code nil");
    });
}

} // namespace

bool LogServiceSettings::isConfigured() const
{
    return !apiKey.isEmpty() && isWebURL(QUrl(baseAddress));
}

LogServiceSettings LogServiceSettings::current()
{
    UserDefaults& defaults = HomeManger::shared().storage();
    return {defaults.stringValue(QString::fromLatin1(kAddressKey)).value_or(QString()).trimmed(),
            defaults.stringValue(QString::fromLatin1(kAPIKeyKey)).value_or(QString())};
}

APIManager::Headers APIManager::signedHeaders()
{
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return signedHeaders(LogServiceSettings::current().apiKey, now);
}

APIManager::Headers APIManager::signedHeaders(const QString& apiKey, double secondsSince1970)
{
    const QString time = QString::number(static_cast<qint64>(std::trunc(secondsSince1970)));
    return {{QString::fromLatin1(kSignatureHeader), hmac(time, HMACAlgorithm::sha256, apiKey)},
            {QString::fromLatin1(kSignatureTimeHeader), time}};
}

std::optional<QJsonValue> APIManager::decodeBody(const QByteArray& body)
{
    // Wrapped in an array so that a bare top-level value ("5", "\"text\"") decodes as well.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

void APIManager::requestData(const QByteArray& method, const QString& url, const std::optional<QJsonObject>& parameters,
                             const Headers& headers, JsonSuccess success, JsonFailure failure)
{
    LC_LOG_DEBUG("[APIManager] URLString: {}", url);
    LC_LOG_DEBUG("[APIManager] header: {}", describeHeaders(headers));
    LC_LOG_DEBUG("[APIManager] body: {}", describe(parameters.value_or(QJsonObject())));
    const QByteArray body = QJsonDocument(parameters.value_or(QJsonObject())).toJson(QJsonDocument::Compact);
    MainQueue::runOrAsync([method, url, body, headers, success = std::move(success), failure = std::move(failure)] {
        QNetworkReply* reply = network().sendCustomRequest(makeRequest(QUrl(url), headers), method, body);
        whenFinished(reply, [success, failure](const Finished& finished) {
            if (!finished.is2xx())
                failure(finished.error, finished.status);
            else if (finished.decoded && finished.decoded->isObject())
                success(finished.decoded->toObject());
            else
                failure(std::nullopt, finished.status);
        });
    });
}

void APIManager::requestUploadURL(const QJsonObject& parameters, JsonSuccess success, JsonFailure failure)
{
    const LogServiceSettings settings = LogServiceSettings::current();
    if (!settings.isConfigured()) {
        LC_LOG_WARN("[APIManager] no log service is configured; nothing is sent");
        MainQueue::async([failure = std::move(failure)] { failure(QStringLiteral("no log service"), std::nullopt); });
        return;
    }
    Headers headers = signedHeaders();
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    QString base = settings.baseAddress;
    while (base.endsWith('/'))
        base.chop(1);
    requestData("POST", base + QLatin1String(kUploadPath), parameters, headers, std::move(success), std::move(failure));
}

void APIManager::uploadFile(const QString& filePath, const QString& uploadUrl, UploadSuccess success,
                            UploadFailure failure)
{
    LC_LOG_DEBUG("[APIManager] uploadFile URL: {}", QUrl::fromLocalFile(filePath).toString());
    const LogServiceSettings settings = LogServiceSettings::current();
    const QUrl target(uploadUrl);
    // The address comes from the service's answer: only a web address is used, and never a plain one
    // after a secure exchange.
    const bool secureService = QUrl(settings.baseAddress).scheme() == QLatin1String("https");
    if (!settings.isConfigured() || !isWebURL(target)
        || (secureService && target.scheme() != QLatin1String("https"))) {
        LC_LOG_ERROR("[APIManager] refusing to upload to an address that is not a web address of the service's kind");
        MainQueue::async([failure = std::move(failure)] { failure(QStringLiteral("unusable upload address")); });
        return;
    }
    Headers headers = signedHeaders();
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/zip"));
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    MainQueue::runOrAsync([filePath, target, headers, success = std::move(success), failure = std::move(failure)] {
        auto* file = new QFile(filePath);
        if (!file->open(QIODevice::ReadOnly)) {
            const QString error = file->errorString();
            delete file;
            MainQueue::async([failure, error] { failure(error); });
            return;
        }
        QNetworkReply* reply = network().sendCustomRequest(makeRequest(target, headers), "PUT", file);
        file->setParent(reply);
        whenFinished(reply, [success, failure](const Finished& finished) {
            if (finished.is2xx())
                success();
            else
                failure(finished.error);
        });
    });
}

quint64 APIManager::fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        LC_LOG_ERROR("[APIManager] FileAttribute error: {} cannot be read", path);
        return 0;
    }
    return static_cast<quint64>(info.size());
}

} // namespace lc
