#include "app/core/BoardRequests.h"

#include "platform/foundation/Log.h"

#include <QHostAddress>

#include <atomic>

namespace lc {

namespace {

std::atomic<long long> transferTimeoutMs{kBoardTransferTimeout.count()};

} // namespace

std::optional<QUrl> webResourceUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        LC_LOG_WARN("[BoardRequests] not fetched: the address is not an http or https URL (scheme '{}')", url.scheme());
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> boardResourceUrl(const QString& text)
{
    std::optional<QUrl> url = webResourceUrl(text);
    if (url && QHostAddress(url->host()).isNull()) {
        LC_LOG_WARN("[BoardRequests] not fetched: the board's address names a host instead of an IP address");
        return std::nullopt;
    }
    return url;
}

QNetworkRequest boardResourceRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(transferTimeoutMs.load()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

void setBoardTransferTimeout(std::chrono::milliseconds timeout)
{
    transferTimeoutMs = (timeout.count() > 0 ? timeout : kBoardTransferTimeout).count();
}

} // namespace lc
