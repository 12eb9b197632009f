#pragma once

// Keeping the display awake while a feature runs: the freedesktop ScreenSaver inhibit on the session
// bus, or logind's idle inhibitor on the system bus when no screen saver service answers. The D-Bus
// back end never waits for a bus: the window that starts a feature must not stand still while a bus
// starts a service or a screen saver is slow to answer.

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace lc {

class SleepInhibitor {
public:
    static constexpr qint32 kSuccess = 0;
    static constexpr qint32 kFailure = -1;

    virtual ~SleepInhibitor() = default;
    // Takes a no-display-sleep assertion named `reason`; returns kSuccess and sets `assertionId`, or
    // a failure code. The D-Bus back end answers at once: kSuccess once a bus has been asked (a refusal
    // that comes later is logged, and its release does nothing), kFailure when there is no bus to ask.
    virtual qint32 createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId) = 0;
    virtual qint32 releaseAssertion(quint32 assertionId) = 0;

    static SleepInhibitor& shared();
    // Tests install a double; nullptr restores the D-Bus back end.
    static void setShared(SleepInhibitor* inhibitor);
};

// Main thread: the buses' answers come through its event loop.
class DBusSleepInhibitor final : public SleepInhibitor {
public:
    static constexpr const char* kApplicationName = "Lumacaster2";

    DBusSleepInhibitor(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                       QDBusConnection systemBus = QDBusConnection::systemBus());
    ~DBusSleepInhibitor() override;
    qint32 createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId) override;
    qint32 releaseAssertion(quint32 assertionId) override;
    // Assertions asked for or held, and not yet released (a refused one leaves once its refusal came).
    int assertionCount() const;

    // Shared with the answers still on their way, which may come after this object is gone.
    struct State;

private:
    std::shared_ptr<State> state_;
};

// Counts what is taken and released, for tests.
class CountingSleepInhibitor final : public SleepInhibitor {
public:
    qint32 createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId) override;
    qint32 releaseAssertion(quint32 assertionId) override;

    int created = 0;
    int released = 0;
    int held() const { return created - released; }
    QString lastReason;
    qint32 createResult = kSuccess;

private:
    quint32 nextId_ = 1;
};

} // namespace lc
