#include "platform/system/SleepInhibitor.h"

#include "platform/foundation/Log.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace lc {

namespace {

constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindInterface = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 2000;

SleepInhibitor* installed = nullptr;

} // namespace

SleepInhibitor& SleepInhibitor::shared()
{
    if (installed)
        return *installed;
    static DBusSleepInhibitor dbus;
    return dbus;
}

void SleepInhibitor::setShared(SleepInhibitor* inhibitor)
{
    installed = inhibitor;
}

DBusSleepInhibitor::DBusSleepInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus)
    : session_(std::move(sessionBus)), system_(std::move(systemBus))
{
}

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    for (const Held& held : std::as_const(held_))
        if (held.fd >= 0)
            ::close(held.fd);
}

qint32 DBusSleepInhibitor::createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId)
{
    Held held;
    bool ok = false;
    if (session_.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                           QStringLiteral("Inhibit"));
        call << QString::fromUtf8(kApplicationName) << reason;
        const QDBusReply<quint32> reply = session_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.isValid()) {
            held.cookie = reply.value();
            ok = true;
        }
    }
    if (!ok && system_.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface,
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("idle") << QString::fromUtf8(kApplicationName) << reason << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = system_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.isValid() && reply.value().isValid()) {
            held.fd = ::dup(reply.value().fileDescriptor());
            ok = held.fd >= 0;
        }
    }
    if (!ok) {
        LC_LOG_WARN("[SleepInhibitor] no screen saver or login manager took the inhibit");
        return kFailure;
    }
    assertionId = nextId_++;
    held_.insert(assertionId, held);
    return kSuccess;
}

qint32 DBusSleepInhibitor::releaseAssertion(quint32 assertionId)
{
    const auto it = held_.constFind(assertionId);
    if (it == held_.cend())
        return kFailure;
    const Held held = *it;
    held_.erase(it);
    if (held.fd >= 0) {
        ::close(held.fd); // logind ends the inhibitor when its descriptor closes
        return kSuccess;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << held.cookie;
    const QDBusMessage reply = session_.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ErrorMessage ? kFailure : kSuccess;
}

qint32 CountingSleepInhibitor::createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId)
{
    ++created;
    lastReason = reason;
    if (createResult == kSuccess)
        assertionId = nextId_++;
    return createResult;
}

qint32 CountingSleepInhibitor::releaseAssertion(quint32)
{
    ++released;
    return kSuccess;
}

} // namespace lc
