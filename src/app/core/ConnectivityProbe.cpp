#include "app/core/ConnectivityProbe.h"

#include "app/core/HomeManger.h"
#include "platform/foundation/MainQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

#include <cstdio>

namespace lc {

bool ConnectivityProbe::isOnline(std::optional<int> statusCode, const std::optional<QByteArray>& body)
{
    if (!statusCode || *statusCode < 200 || *statusCode > 299 || !body)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*body);
    if (decoder.hasError())
        return false;
    const QString folded = text.trimmed().toLower();
    std::printf("%s\n", folded.toUtf8().constData());
    std::fflush(stdout);
    return folded.contains(QLatin1String("success"));
}

void ConnectivityProbe::checkInternetConnection(std::function<void()> success, std::function<void()> failure)
{
    const QString address =
        HomeManger::shared().storage().stringValue(QString::fromLatin1(kAddressKey)).value_or(QString()).trimmed();
    checkInternetConnection(address, std::move(success), std::move(failure));
}

void ConnectivityProbe::checkInternetConnection(const QString& address, std::function<void()> success,
                                                std::function<void()> failure)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        MainQueue::async(std::move(failure));
        return;
    }
    MainQueue::runOrAsync([url, success = std::move(success), failure = std::move(failure)] {
        // A loader of its own for every probe: no cookies, no cache, nothing shared with other requests.
        auto* loader = new QNetworkAccessManager;
        loader->setTransferTimeout(kTimeoutMs);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("Cache-Control", "no-cache");
        QNetworkReply* reply = loader->get(request);
        QObject::connect(reply, &QNetworkReply::finished, loader, [loader, reply, success, failure] {
            std::optional<int> status;
            if (const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); code.isValid())
                status = code.toInt();
            std::optional<QByteArray> body;
            if (reply->error() == QNetworkReply::NoError || status)
                body = reply->readAll();
            // A transport error (time-out included) counts as no answer, whatever arrived before it.
            if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
                status.reset();
            const bool online = isOnline(status, body);
            loader->deleteLater();
            MainQueue::async(online ? success : failure);
        });
    });
}

} // namespace lc
