#pragma once

// A board announcing itself with Bonjour, played by avahi-publish (needs the Avahi daemon that
// scripts/test starts inside its private namespaces).

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lc::test {

class AvahiPublisher {
public:
    static constexpr char kBoardType[] = "_quillpath._tcp";

    // `txt` entries as avahi-publish takes them: "key=value" or a bare "key".
    AvahiPublisher(const QString& name, const QStringList& txt, const QString& type = kBoardType);
    ~AvahiPublisher();
    void stop();
    QString output();

    // True inside scripts/test's namespaces with avahi-publish installed.
    static bool available();
    // A name no other test program uses at the same time.
    static QString uniqueName(const QString& base);

private:
    QProcess process_;
};

// A private D-Bus bus without an Avahi daemon, made the system bus of this process while alive:
// Avahi clients made meanwhile find no daemon. libdbus reads the address once per process, so make it
// before anything in the process talks to the system bus (ctest runs each test in a process of its own).
class SystemBusWithoutAvahi {
public:
    SystemBusWithoutAvahi();
    ~SystemBusWithoutAvahi();
    bool started() const { return !address_.isEmpty(); }

private:
    QProcess bus_;
    QByteArray address_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

} // namespace lc::test
