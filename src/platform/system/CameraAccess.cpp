#include "platform/system/CameraAccess.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <atomic>

namespace lc {
namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

// The portal names the request object after the caller's unique bus name and a token that must not
// repeat within the process; knowing the path before the call lets the answer be heard however soon it
// comes.
QString nextToken()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("lc_camera_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

QString requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace

CameraAccess::CameraAccess(QObject* parent) : QObject(parent) {}

CameraAccess::CameraAccess(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

CameraAccess::~CameraAccess()
{
    listenAt({});
}

const char* CameraAccess::describe(Answer answer)
{
    switch (answer) {
    case Answer::granted: return "granted";
    case Answer::refused: return "refused";
    case Answer::unavailable: return "unavailable";
    }
    return "?";
}

void CameraAccess::listenAt(const QString& path)
{
    if (!bus_)
        return;
    if (!requestPath_.isEmpty())
        bus_->disconnect(QString(), requestPath_, kRequestInterface, kResponse, this, SLOT(onResponse(uint, QVariantMap)));
    requestPath_ = path;
    if (!requestPath_.isEmpty())
        bus_->connect(QString(), requestPath_, kRequestInterface, kResponse, this, SLOT(onResponse(uint, QVariantMap)));
}

void CameraAccess::request(Done done)
{
    done_ = std::move(done);
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected()) {
        finish(Answer::unavailable, QStringLiteral("no session bus"));
        return;
    }
    const QString token = nextToken();
    listenAt(requestPath(*bus_, token));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("AccessCamera"));
    call << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, expected = requestPath_](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        if (requestPath_ != expected)
            return; // a later request replaced this one
        if (reply.isError()) {
            finish(Answer::unavailable, reply.error().name());
            return;
        }
        // An older portal may name the request otherwise than the token says.
        if (reply.value().path() != requestPath_)
            listenAt(reply.value().path());
    });
}

void CameraAccess::onResponse(uint response, const QVariantMap&)
{
    // 0: allowed; 1: the user said no; 2: the desktop ended the request otherwise.
    finish(response == 0 ? Answer::granted : Answer::refused);
}

void CameraAccess::finish(Answer answer, const QString& why)
{
    listenAt({});
    if (Done done = std::move(done_))
        done(answer, why);
}

} // namespace lc
