#include "app/core/AppNotifications.h"
#include "app/core/BoardRequests.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/ApplicationIdentity.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace lc {

namespace {

// An answer larger than this is no update description: the request is dropped.
constexpr qint64 kMaximumAnswerBytes = 1 << 20;
constexpr int kLoggedAnswerCharacters = 2000;

HomeManger::UpdateServices& updateServices()
{
    static HomeManger::UpdateServices services;
    return services;
}

QNetworkAccessManager& loader()
{
    static auto* manager = [] {
        return new QNetworkAccessManager;
    }();
    return *manager;
}

// The body as JSON, a bare value at the top included; nothing when it is not JSON.
std::optional<QJsonValue> decodeFragment(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

QString describe(const std::optional<QJsonValue>& answer)
{
    if (!answer)
        return QStringLiteral("nil");
    const QJsonDocument document = QJsonDocument(QJsonArray{*answer});
    QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    return text.size() > kLoggedAnswerCharacters ? text.left(kLoggedAnswerCharacters) + QStringLiteral("...") : text;
}

} // namespace

void HomeManger::setUpdateServices(UpdateServices services)
{
    updateServices() = std::move(services);
}

std::optional<QString> HomeManger::updateServiceAddress()
{
    const QString text = storage().stringValue(QString::fromLatin1(settings::kUpdateServiceURL)).value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!webResourceUrl(text)) {
        LC_LOG_WARN("[HomeManger] the update service address is not an http or https address; no update check");
        return std::nullopt;
    }
    QString base = text;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

std::optional<QString> HomeManger::versionCodeString() const
{
    return VersionCode::wireText(bundleVersion);
}

void HomeManger::checkOTA(bool isManual)
{
    startOTAQuery(false, isManual);
}

void HomeManger::checkCNOTA(bool isManual)
{
    startOTAQuery(true, isManual);
}

void HomeManger::startOTAQuery(bool secondMarket, bool isManual)
{
    LC_ASSERT_MAIN_THREAD();
    const std::optional<QString> code = versionCodeString();
    if (!code)
        return;
    // The application's identifier, which also names its desktop entry.
    const QString packageName = bundleIdentifier.isEmpty() ? QString::fromLatin1(ApplicationIdentity::kId) : bundleIdentifier;
    const std::optional<QString> base = updateServiceAddress();
    if (!base) {
        LC_LOG_INFO("[HomeManger] no update service is configured ({}); nothing is asked", settings::kUpdateServiceURL);
        return;
    }
    const QString text = *base + QLatin1String(kOTAQueryPath) + QStringLiteral("?packageName=") + packageName
        + (secondMarket ? QStringLiteral(".cn") : QString()) + QStringLiteral("&versionCode=") + *code;

    if (secondMarket) {
        newCNVersionUrl.clear();
    } else {
        newWWVersionUrl.clear();
        newVersionName.clear();
    }
    // A query still running belongs to an earlier check: it is dropped without finishing that check.
    if (QNetworkReply* previous = OTARequest.data()) {
        QObject::disconnect(previous, nullptr, nullptr, nullptr);
        previous->abort();
        previous->deleteLater();
    }

    // http or https only, with a transfer time-out and no redirect to a less safe scheme.
    QNetworkRequest request = boardResourceRequest(QUrl(text, QUrl::TolerantMode));
    request.setRawHeader("Action", "CheckAndroidVerInfo");
    request.setRawHeader("APIVersion", "1.0");
    request.setRawHeader("Language", "zh_cn");
    request.setRawHeader("Encoding-Type", "gzip");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Connection", "keep-Alive");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = loader().get(request);
    OTARequest = reply;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaximumAnswerBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, secondMarket, isManual] {
        // The store of the moment: tests may have made a fresh one since the query started.
        HomeManger& home = HomeManger::shared();
        reply->deleteLater();
        if (home.OTARequest.data() == reply)
            home.OTARequest.clear();
        std::optional<QJsonValue> answer;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299)
            answer = decodeFragment(reply->readAll());
        else
            LC_LOG_INFO("[HomeManger] update query failed: {} (status {})", reply->errorString(), status);
        home.handleOTAAnswer(secondMarket, isManual, answer);
    });
}

void HomeManger::handleOTAAnswer(bool secondMarket, bool isManual, const std::optional<QJsonValue>& answer)
{
    LC_LOG_INFO("[HomeManger] {}{}", secondMarket ? "OTA CN Data : " : "OTA Data : ", describe(answer));
    const std::optional<VersionCode> own = VersionCode::fromVersion(bundleVersion);
    const std::optional<UpdateOffer> offer = own ? takeUpdateOffer(answer, *own) : std::nullopt;
    if (offer) {
        (secondMarket ? newCNVersionUrl : newWWVersionUrl) = offer->downloadLink;
        newVersionName = offer->versionName;
        newVersion = offer->versionCode;
    }
    if (!secondMarket) {
        checkCNOTA(isManual);
        return;
    }
    if (isManual)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kCloseAlertview));
    switch (updateDecision(isManual, newVersionName, newVersion, skipVersion())) {
    case UpdateOutcome::offer:
        MainQueue::async([isManual] {
            if (updateServices().presentOTAOffer)
                updateServices().presentOTAOffer(isManual);
        });
        return;
    case UpdateOutcome::noUpdateAlert:
        MainQueue::async([] {
            if (updateServices().showNoUpdateAlert)
                updateServices().showNoUpdateAlert();
        });
        return;
    case UpdateOutcome::nothing:
        return;
    }
}

void HomeManger::checkMatchCode(qint64 boardMatchCode)
{
    const MatchCodeVerdict verdict = matchCodeVerdict(boardMatchCode);
    if (verdict == MatchCodeVerdict::compatible)
        return;
    LC_LOG_INFO("[HomeManger] the board's match code {} is not ours ({})", boardMatchCode, kApplicationMatchCode);
    MainQueue::async([verdict] {
        if (updateServices().disconnectChannel)
            updateServices().disconnectChannel();
        if (updateServices().showNewVersionAlert)
            updateServices().showNewVersionAlert(verdict);
    });
}

} // namespace lc
