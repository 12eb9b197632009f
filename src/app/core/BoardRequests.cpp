#include "app/core/BoardRequests.h"

#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace lc {

namespace {

std::atomic<long long> transferTimeoutMs{kBoardTransferTimeout.count()};
// The property of a reply getFromBoard refused as too large.
constexpr char kTooLarge[] = "lcTooLarge";
// Enough for a server that moves a file once or twice; a loop ends here.
constexpr int kMaxRedirects = 5;
constexpr std::chrono::milliseconds kStallCheck{50};

bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An address that stands for this computer or for no single other one.
bool isOwnOrSpecial(const QHostAddress& address)
{
    if (address.isLoopback() || address.isLinkLocal() || address.isMulticast() || address.isBroadcast()
        || address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.cbegin(), own.cend(), [&](const QHostAddress& mine) {
        return mine.isEqual(address, QHostAddress::TolerantConversion);
    });
}

} // namespace

BoardHosts BoardHosts::connectedBoard()
{
    LC_ASSERT_MAIN_THREAD();
    const QHostAddress board(HomeManger::shared().hostIP);
    if (board.isNull())
        return {};
    return BoardHosts(board);
}

BoardHosts::BoardHosts(const QHostAddress& board)
{
    // The board is wherever the user connected to: a board simulated on this computer lives on loopback.
    if (!board.isNull())
        hosts_.append(board);
}

BoardHosts BoardHosts::withPeer(const QString& peer) const
{
    BoardHosts widened = *this;
    const QHostAddress address(peer);
    if (address.isNull() || allows(QUrl(QStringLiteral("http://%1/").arg(address.toString()))))
        return widened;
    if (isOwnOrSpecial(address)) {
        LC_LOG_WARN("[BoardRequests] the client's address {} is not another computer's: nothing is fetched from it", peer);
        return widened;
    }
    widened.hosts_.append(address);
    return widened;
}

bool BoardHosts::allows(const QUrl& url) const
{
    const QHostAddress host(url.host());
    if (host.isNull())
        return false;
    return std::any_of(hosts_.cbegin(), hosts_.cend(),
                       [&](const QHostAddress& allowed) { return allowed.isEqual(host, QHostAddress::TolerantConversion); });
}

std::optional<QUrl> webResourceUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !isHttp(url) || url.host().isEmpty()) {
        LC_LOG_WARN("[BoardRequests] not fetched: the address is not an http or https URL (scheme '{}')", url.scheme());
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> boardResourceUrl(const QString& text, const BoardHosts& hosts)
{
    std::optional<QUrl> url = webResourceUrl(text);
    if (!url)
        return std::nullopt;
    if (QHostAddress(url->host()).isNull()) {
        LC_LOG_WARN("[BoardRequests] not fetched: the board's address names a host instead of an IP address");
        return std::nullopt;
    }
    if (!hosts.allows(*url)) {
        LC_LOG_WARN("[BoardRequests] not fetched: {} is not the board's address", url->host());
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

QNetworkReply* getFromBoard(QNetworkAccessManager& network, QNetworkRequest request, const BoardHosts& hosts,
                            qint64 maxBytes)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply* reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, hosts](const QUrl& target) {
        if (isHttp(target) && hosts.allows(target)) {
            emit reply->redirectAllowed();
            return;
        }
        LC_LOG_WARN("[BoardRequests] redirect refused: {} is not the board's address", target.host());
        reply->abort();
    });
    if (maxBytes > 0) {
        // The limit is the most that is read: an answer of exactly that many bytes is whole. The client
        // reads no further ahead than twice the limit (it stops short of its buffer's end by as much as
        // a piece of the answer), so that an answer that is too large can never be read whole, however
        // fast it comes: it is aborted once the limit is passed, after the signal has returned (the
        // client does not expect it from inside). One that says it is larger is aborted as its headers
        // come.
        reply->setReadBufferSize(2 * maxBytes);
        const auto limit = [reply, maxBytes] {
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if ((reply->bytesAvailable() <= maxBytes && announced <= maxBytes) || reply->property(kTooLarge).toBool())
                return;
            reply->setProperty(kTooLarge, true);
            LC_LOG_WARN("[BoardRequests] an answer from {} passes {} bytes: not read", reply->url().host(), maxBytes);
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, limit);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, limit);
        // Before the caller hears of the end (its own handler comes after this one). A short answer can
        // come whole before the abort: what it holds is dropped, so that no caller reads it as an answer.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, limit] {
            limit();
            if (passedLimit(*reply))
                reply->skip(reply->bytesAvailable());
        });
        // The client does not always say that its buffer has filled up: a stalled answer is looked at too.
        auto* watch = new QTimer(reply);
        QObject::connect(watch, &QTimer::timeout, reply, limit);
        watch->start(kStallCheck);
    }
    return reply;
}

bool passedLimit(const QNetworkReply& reply)
{
    return reply.property(kTooLarge).toBool();
}

ReplyWrite writeReplyToFile(QNetworkReply& reply, QIODevice& file, qint64 maxBytes, qint64& written, qint64 pieceBytes)
{
    while (reply.bytesAvailable() > 0) {
        const QByteArray piece = reply.read(pieceBytes);
        ReplyWrite outcome = ReplyWrite::written;
        if (written + piece.size() > maxBytes)
            outcome = ReplyWrite::tooLarge;
        else if (file.write(piece) != piece.size())
            outcome = ReplyWrite::writeFailed;
        if (outcome != ReplyWrite::written) {
            QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return outcome;
        }
        written += piece.size();
    }
    return ReplyWrite::written;
}

void setBoardTransferTimeout(std::chrono::milliseconds timeout)
{
    transferTimeoutMs = (timeout.count() > 0 ? timeout : kBoardTransferTimeout).count();
}

} // namespace lc
