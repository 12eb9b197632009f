#include "platform/system/FileRevealer.h"

#include "PrivateSessionBus.h"
#include "TestUtil.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace lc;
using lc::test::PrivateSessionBus;

namespace {

// The desktop file manager's interface as a file manager offers it, recording what it was asked to show.
class FileManagerObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::mutex mutex;
    QStringList shown;
    QString startupId;

public slots:
    void ShowItems(const QStringList& uris, const QString& id)
    {
        std::lock_guard lock(mutex);
        shown += uris;
        startupId = id;
    }
};

// The file manager on a bus of the test's own, served from a thread of its own: the revealer's call
// blocks the test's thread.
class FileManagerThread : public QThread {
public:
    explicit FileManagerThread(QString address) : address_(std::move(address)) {}
    FileManagerObject* object = nullptr;
    std::atomic<bool> ready{false};

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("file-manager"));
        FileManagerObject manager;
        object = &manager;
        const bool registered = bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                                   QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
        ready = registered;
        exec();
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        object = nullptr;
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    }

private:
    QString address_;
};

} // namespace

TEST(FileRevealer, AsksTheFileManagerToShowTheFile)
{
    PrivateSessionBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    FileManagerThread manager(bus.address);
    manager.start();
    ASSERT_TRUE(test::waitUntil([&manager] { return manager.ready.load(); }));

    {
        DBusFileRevealer revealer(QDBusConnection::connectToBus(bus.address, QStringLiteral("revealer")));
        EXPECT_TRUE(revealer.revealFile(QStringLiteral("/home/someone/Downloads/Lumacaster2_2.1 0.deb")));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("revealer"));
    {
        std::lock_guard lock(manager.object->mutex);
        EXPECT_EQ(manager.object->shown, QStringList{"file:///home/someone/Downloads/Lumacaster2_2.1%200.deb"});
        EXPECT_EQ(manager.object->startupId, QString());
    }
    manager.quit();
    manager.wait();
}

TEST(FileRevealer, SaysSoWhenNoFileManagerAnswers)
{
    PrivateSessionBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    {
        DBusFileRevealer revealer(QDBusConnection::connectToBus(bus.address, QStringLiteral("lonely")));
        EXPECT_FALSE(revealer.revealFile(QStringLiteral("/tmp/a.deb")));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
    DBusFileRevealer disconnected(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_FALSE(disconnected.revealFile(QStringLiteral("/tmp/a.deb")));
}

#include "FileRevealerTest.moc"
