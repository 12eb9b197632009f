#include "platform/system/FileChooserPortal.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <optional>

namespace lc {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One filter of the chooser as the portal reads it: a name and its patterns, each (0, glob).
struct Filter {
    QString name;
    QList<std::pair<uint, QString>> patterns;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Filter& filter)
{
    argument.beginStructure();
    argument << filter.name;
    argument.beginArray(qMetaTypeId<std::pair<uint, QString>>());
    for (const auto& [kind, pattern] : filter.patterns) {
        argument.beginStructure();
        argument << kind << pattern;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Filter& filter)
{
    argument.beginStructure();
    argument >> filter.name;
    argument.beginArray();
    filter.patterns.clear();
    while (!argument.atEnd()) {
        std::pair<uint, QString> pattern;
        argument.beginStructure();
        argument >> pattern.first >> pattern.second;
        argument.endStructure();
        filter.patterns.append(pattern);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

using Filters = QList<Filter>;

} // namespace

} // namespace lc

Q_DECLARE_METATYPE(lc::Filter)

namespace lc {

void FileChooserResponse::onResponse(uint code, const QVariantMap& values)
{
    response = code;
    results = values;
    loop.quit();
}

} // namespace lc

namespace lc {

namespace {

QString nextToken()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("lc_files_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The portal names its request objects after the caller's unique bus name and a token of ours.
QString requestPathFor(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool askAvailable(QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    // Neither running nor startable: no portal on this desktop (asking would wait for nothing).
    QDBusConnectionInterface* names = bus.interface();
    if (!names->isServiceRegistered(kService).value()) {
        const QDBusReply<QStringList> startable = names->call(QStringLiteral("ListActivatableNames"));
        if (!startable.isValid() || !startable.value().contains(kService))
            return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({kInterface, QStringLiteral("version")});
    const QDBusMessage reply = bus.call(message, QDBus::Block, FileChooserPortal::kAskTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool FileChooserPortal::isAvailable()
{
    if (!available_) {
        available_ = askAvailable(bus_);
        LC_LOG_INFO("[FileChooserPortal] the desktop's file chooser portal is {}", *available_ ? "available" : "not available");
    }
    return *available_;
}

QString FileChooserPortal::parentWindowName(quintptr windowId)
{
    if (windowId == 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:%1").arg(windowId, 0, 16);
}

FileChooserPortal::Outcome FileChooserPortal::openFiles(const Request& request)
{
    qDBusRegisterMetaType<std::pair<uint, QString>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<Filters>();
    QDBusConnection& bus = bus_;
    const QString token = nextToken();
    const QString requestPath = requestPathFor(bus, token);
    FileChooserResponse waiter;
    // Subscribed before the call, so that a quick answer is not missed.
    bus.connect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), &waiter,
                SLOT(onResponse(uint, QVariantMap)));

    Filter filter{request.filterName, {}};
    for (const QString& pattern : request.patterns)
        filter.patterns.append({0u, pattern});
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), true},
                        {QStringLiteral("multiple"), request.multiple},
                        {QStringLiteral("filters"), QVariant::fromValue(Filters{filter})},
                        {QStringLiteral("current_filter"), QVariant::fromValue(filter)}};
    if (!request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QVariant(request.folder.toUtf8().append('\0')));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenFile"));
    call.setArguments({request.parentWindow, request.title, options});
    const QDBusMessage handle = bus.call(call, QDBus::Block, kAskTimeoutMs);
    Outcome outcome;
    if (handle.type() != QDBusMessage::ReplyMessage) {
        outcome.error = handle.errorMessage();
        bus.disconnect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), &waiter,
                       SLOT(onResponse(uint, QVariantMap)));
        LC_LOG_WARN("[FileChooserPortal] OpenFile failed: {}", outcome.error);
        return outcome;
    }
    // An older portal may name the request differently: follow the name it gives.
    const QString given = handle.arguments().value(0).value<QDBusObjectPath>().path();
    if (!given.isEmpty() && given != requestPath) {
        bus.disconnect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), &waiter,
                       SLOT(onResponse(uint, QVariantMap)));
        bus.connect(kService, given, kRequestInterface, QStringLiteral("Response"), &waiter,
                    SLOT(onResponse(uint, QVariantMap)));
    }
    // A portal that goes away while the dialog is open never answers.
    QDBusServiceWatcher gone(kService, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &waiter.loop, &QEventLoop::quit);
    if (!waiter.response)
        waiter.loop.exec(QEventLoop::DialogExec);
    bus.disconnect(kService, given.isEmpty() ? requestPath : given, kRequestInterface, QStringLiteral("Response"),
                   &waiter, SLOT(onResponse(uint, QVariantMap)));
    if (!waiter.response) {
        outcome.error = QStringLiteral("the portal went away");
        return outcome;
    }
    if (*waiter.response == 1) {
        outcome.kind = Outcome::Kind::cancelled;
        return outcome;
    }
    if (*waiter.response != 0) {
        outcome.error = QStringLiteral("the portal answered %1").arg(*waiter.response);
        return outcome;
    }
    for (const QString& uri : waiter.results.value(QStringLiteral("uris")).toStringList()) {
        const QUrl url(uri);
        if (url.isLocalFile())
            outcome.files << url.toLocalFile();
        else
            LC_LOG_WARN("[FileChooserPortal] not a local file, left out: {}", url.scheme());
    }
    outcome.kind = outcome.files.isEmpty() ? Outcome::Kind::cancelled : Outcome::Kind::chosen;
    return outcome;
}

} // namespace lc

