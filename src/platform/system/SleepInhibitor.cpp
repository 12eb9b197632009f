#include "platform/system/SleepInhibitor.h"

#include "platform/foundation/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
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

struct DBusSleepInhibitor::State {
    struct Held {
        bool answered = false;  // the bus took it: a cookie or a descriptor is held
        bool released = false;  // released before its answer came: the answer is undone at once
        quint32 cookie = 0;     // screen saver cookie
        int fd = -1;            // logind inhibitor descriptor
    };

    State(QDBusConnection sessionBus, QDBusConnection systemBus)
        : session(std::move(sessionBus)), system(std::move(systemBus))
    {
    }

    QDBusConnection session;
    QDBusConnection system;
    QHash<quint32, Held> held;
    quint32 nextId = 1;
};

namespace {

using State = std::shared_ptr<DBusSleepInhibitor::State>;

// Runs `done` with the answer on this thread's event loop; nothing here waits for it.
template <typename Done>
void whenAnswered(const QDBusPendingCall& call, Done done)
{
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        done(*answer);
    });
}

void unInhibit(QDBusConnection& session, quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    // Nothing to do with its answer: the cookie is let go either way.
    session.asyncCall(call, kCallTimeoutMs);
}

// The bus took assertion `id`: kept, or given back at once when it was released meanwhile.
void taken(const State& state, quint32 id, quint32 cookie, int fd)
{
    const auto it = state->held.find(id);
    if (it == state->held.end() || it->released) {
        if (fd >= 0)
            ::close(fd);
        else
            unInhibit(state->session, cookie);
        state->held.remove(id);
        return;
    }
    it->answered = true;
    it->cookie = cookie;
    it->fd = fd;
}

void refused(const State& state, quint32 id)
{
    LC_LOG_WARN("[SleepInhibitor] no screen saver or login manager took the inhibit");
    state->held.remove(id);
}

void askLogind(const State& state, quint32 id, const QString& reason)
{
    if (!state->system.isConnected()) {
        refused(state, id);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QString::fromUtf8(DBusSleepInhibitor::kApplicationName) << reason
         << QStringLiteral("block");
    whenAnswered(state->system.asyncCall(call, kCallTimeoutMs), [state, id](const QDBusPendingCall& answer) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply(answer);
        const int fd = reply.isValid() && reply.value().isValid() ? ::dup(reply.value().fileDescriptor()) : -1;
        if (fd < 0)
            refused(state, id);
        else
            taken(state, id, 0, fd);
    });
}

void askScreenSaver(const State& state, quint32 id, const QString& reason)
{
    if (!state->session.isConnected()) {
        askLogind(state, id, reason);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    call << QString::fromUtf8(DBusSleepInhibitor::kApplicationName) << reason;
    whenAnswered(state->session.asyncCall(call, kCallTimeoutMs), [state, id, reason](const QDBusPendingCall& answer) {
        const QDBusPendingReply<quint32> reply(answer);
        if (reply.isValid())
            taken(state, id, reply.value(), -1);
        else
            askLogind(state, id, reason);
    });
}

} // namespace

DBusSleepInhibitor::DBusSleepInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus)
    : state_(std::make_shared<State>(std::move(sessionBus), std::move(systemBus)))
{
}

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    for (State::Held& held : state_->held) {
        if (held.fd >= 0)
            ::close(held.fd);
        held.fd = -1;
        // An answer still on its way is given back when it comes.
        held.released = true;
    }
}

qint32 DBusSleepInhibitor::createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId)
{
    if (!state_->session.isConnected() && !state_->system.isConnected()) {
        LC_LOG_WARN("[SleepInhibitor] no bus to ask for the inhibit");
        return kFailure;
    }
    assertionId = state_->nextId++;
    state_->held.insert(assertionId, State::Held{});
    askScreenSaver(state_, assertionId, reason);
    return kSuccess;
}

qint32 DBusSleepInhibitor::releaseAssertion(quint32 assertionId)
{
    const auto it = state_->held.find(assertionId);
    if (it == state_->held.end())
        return kFailure;
    if (!it->answered) {
        it->released = true;
        return kSuccess;
    }
    const State::Held held = *it;
    state_->held.erase(it);
    if (held.fd >= 0)
        ::close(held.fd); // logind ends the inhibitor when its descriptor closes
    else
        unInhibit(state_->session, held.cookie);
    return kSuccess;
}

int DBusSleepInhibitor::assertionCount() const
{
    int count = 0;
    for (const State::Held& held : std::as_const(state_->held))
        count += held.released ? 0 : 1;
    return count;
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
