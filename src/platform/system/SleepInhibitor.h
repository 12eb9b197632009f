#pragma once

// Keeping the display awake while a feature runs: the freedesktop ScreenSaver inhibit on the session
// bus, or logind's idle inhibitor on the system bus when no screen saver service answers.

#include <QDBusConnection>
#include <QHash>
#include <QString>

namespace lc {

class SleepInhibitor {
public:
    static constexpr qint32 kSuccess = 0;
    static constexpr qint32 kFailure = -1;

    virtual ~SleepInhibitor() = default;
    // Takes a no-display-sleep assertion named `reason`; returns kSuccess and sets `assertionId`, or
    // a failure code.
    virtual qint32 createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId) = 0;
    virtual qint32 releaseAssertion(quint32 assertionId) = 0;

    static SleepInhibitor& shared();
    // Tests install a double; nullptr restores the D-Bus back end.
    static void setShared(SleepInhibitor* inhibitor);
};

class DBusSleepInhibitor final : public SleepInhibitor {
public:
    static constexpr const char* kApplicationName = "Lumacaster2";

    DBusSleepInhibitor(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                       QDBusConnection systemBus = QDBusConnection::systemBus());
    ~DBusSleepInhibitor() override;
    qint32 createNoDisplaySleepAssertion(const QString& reason, quint32& assertionId) override;
    qint32 releaseAssertion(quint32 assertionId) override;

private:
    struct Held {
        quint32 cookie = 0; // screen saver cookie
        int fd = -1;        // logind inhibitor descriptor
    };
    QDBusConnection session_;
    QDBusConnection system_;
    QHash<quint32, Held> held_;
    quint32 nextId_ = 1;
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
