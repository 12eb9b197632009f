// The desktop's file dialog through the real xdg-desktop-portal front end, with a file-chooser back end of the
// test's own on a private session bus: what the program asks for (title, folder, filter, several files, the
// window it belongs to) reaches the back end, the back end's choice comes back as local paths, and a cancel,
// a refusal and a desktop without a portal are told apart.

#include "platform/system/FileChooserPortal.h"

#include "TestUtil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace lc;

namespace {

const QString kBackEndName = QStringLiteral("org.freedesktop.impl.portal.desktop.lctest");
const char* kFrontEnd = "/usr/libexec/xdg-desktop-portal";

// The file chooser as a desktop implements it behind the portal: it records what it was asked and answers
// what the test set.
class ChooserBackEnd : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.FileChooser")
public:
    std::mutex mutex;
    QString parentWindow;
    QString title;
    QVariantMap options;
    uint answer = 0;
    QStringList uris;

public slots:
    uint OpenFile(const QDBusObjectPath&, const QString&, const QString& parent, const QString& dialogTitle,
                  const QVariantMap& asked, QVariantMap& results)
    {
        std::lock_guard lock(mutex);
        parentWindow = parent;
        title = dialogTitle;
        options = asked;
        results.insert(QStringLiteral("uris"), uris);
        return answer;
    }
};

// The back end on the test's bus, served from a thread of its own: the program's call waits on the test's.
class BackEndThread : public QThread {
public:
    explicit BackEndThread(QString address) : address_(std::move(address)) {}
    ChooserBackEnd* object = nullptr;
    std::atomic<bool> ready{false};

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("chooser-back-end"));
        ChooserBackEnd chooser;
        object = &chooser;
        ready = bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                                   QDBusConnection::ExportAllSlots)
            && bus.registerService(kBackEndName);
        exec();
        bus.unregisterService(kBackEndName);
        object = nullptr;
        QDBusConnection::disconnectFromBus(QStringLiteral("chooser-back-end"));
    }

private:
    QString address_;
};

// A session bus of the test's own, with the portal's front end on it once the back end is there.
class PrivateDesktopPortal {
public:
    ~PrivateDesktopPortal()
    {
        for (QProcess* process : {&frontEnd_, &bus_}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
    }
    QString startBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return {};
        bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (bus_.waitForReadyRead(5000))
            address = QString::fromUtf8(bus_.readLine().trimmed());
        return address;
    }
    bool startFrontEnd()
    {
        QFile file(dir_.filePath(QStringLiteral("lctest.portal")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.lctest\n"
                   "Interfaces=org.freedesktop.impl.portal.FileChooser;\nUseIn=lctest\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), dir_.path());
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("lctest"));
        frontEnd_.setProcessEnvironment(env);
        frontEnd_.setProcessChannelMode(QProcess::ForwardedChannels);
        frontEnd_.start(QString::fromLatin1(kFrontEnd), {QStringLiteral("--replace")});
        QDBusConnection watcher = QDBusConnection::connectToBus(address, QStringLiteral("portal-watcher"));
        const bool up = test::waitUntil(
            [&] { return watcher.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value(); },
            20000);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-watcher"));
        return up;
    }
    QString address;

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess frontEnd_;
};

QList<std::pair<QString, QStringList>> filtersOf(const QVariant& value)
{
    QList<std::pair<QString, QStringList>> filters;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        std::pair<QString, QStringList> filter;
        argument.beginStructure();
        argument >> filter.first;
        argument.beginArray();
        while (!argument.atEnd()) {
            uint kind = 0;
            QString pattern;
            argument.beginStructure();
            argument >> kind >> pattern;
            argument.endStructure();
            filter.second << QStringLiteral("%1:%2").arg(kind).arg(pattern);
        }
        argument.endArray();
        argument.endStructure();
        filters << filter;
    }
    argument.endArray();
    return filters;
}

// The version of the file chooser interface the front end serves.
uint portalVersion(const QString& address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("version-reader"));
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                      QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("version")});
    const QDBusMessage reply = bus.call(get);
    QDBusConnection::disconnectFromBus(QStringLiteral("version-reader"));
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

class FileChooserPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(QString::fromLatin1(kFrontEnd)))
            GTEST_SKIP() << "xdg-desktop-portal is not installed (scripts/deps installs it)";
        if (desktop.startBus().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        backEnd = std::make_unique<BackEndThread>(desktop.address);
        backEnd->start();
        ASSERT_TRUE(test::waitUntil([this] { return backEnd->ready.load(); }));
        ASSERT_TRUE(desktop.startFrontEnd());
    }
    void TearDown() override
    {
        if (backEnd) {
            backEnd->quit();
            backEnd->wait();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    }
    void answer(uint code, const QStringList& uris)
    {
        std::lock_guard lock(backEnd->object->mutex);
        backEnd->object->answer = code;
        backEnd->object->uris = uris;
    }

    PrivateDesktopPortal desktop;
    std::unique_ptr<BackEndThread> backEnd;
};

TEST_F(FileChooserPortalTest, TheDesktopsDialogAnswersWithTheChosenFiles)
{
    FileChooserPortal portal(QDBusConnection::connectToBus(desktop.address, QStringLiteral("program")));
    ASSERT_TRUE(portal.isAvailable());
    answer(0, {QStringLiteral("file:///home/someone/Pictures/a%20b.png"), QStringLiteral("file:///home/someone/Pictures/c.jpg")});
    const FileChooserPortal::Outcome outcome =
        portal.openFiles({QStringLiteral("Choose an image file"), QStringLiteral("x11:1a00005"),
                          QStringLiteral("/home/someone/Pictures"), QStringLiteral("Images"),
                          {QStringLiteral("*.jpg"), QStringLiteral("*.png")}, true});
    ASSERT_EQ(outcome.kind, FileChooserPortal::Outcome::Kind::chosen) << outcome.error.toStdString();
    EXPECT_EQ(outcome.files, (QStringList{"/home/someone/Pictures/a b.png", "/home/someone/Pictures/c.jpg"}));

    std::lock_guard lock(backEnd->object->mutex);
    EXPECT_EQ(backEnd->object->title, QStringLiteral("Choose an image file"));
    EXPECT_EQ(backEnd->object->parentWindow, QStringLiteral("x11:1a00005"));
    const QVariantMap& options = backEnd->object->options;
    EXPECT_TRUE(options.value(QStringLiteral("multiple")).toBool());
    EXPECT_TRUE(options.value(QStringLiteral("modal")).toBool());
    // The folder goes as the bytes of its path with a closing zero; front ends before version 4 of the
    // interface pass it on for saving only.
    if (portalVersion(desktop.address) >= 4) {
        EXPECT_EQ(options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/home/someone/Pictures", 23));
    }
    const auto filters = filtersOf(options.value(QStringLiteral("filters")));
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters.front().first, QStringLiteral("Images"));
    EXPECT_EQ(filters.front().second, (QStringList{"0:*.jpg", "0:*.png"}));
}

TEST_F(FileChooserPortalTest, ACancelAndARefusalAreToldApart)
{
    FileChooserPortal portal(QDBusConnection::connectToBus(desktop.address, QStringLiteral("program")));
    ASSERT_TRUE(portal.isAvailable());
    const FileChooserPortal::Request request{QStringLiteral("Choose a video file"), QString(), QString(),
                                             QStringLiteral("Videos"), {QStringLiteral("*.mp4")}, true};
    answer(1, {});
    EXPECT_EQ(portal.openFiles(request).kind, FileChooserPortal::Outcome::Kind::cancelled);
    // A refusal (2) is no choice of the user's: the program shows a dialog of its own instead.
    answer(2, {});
    const FileChooserPortal::Outcome refused = portal.openFiles(request);
    EXPECT_EQ(refused.kind, FileChooserPortal::Outcome::Kind::failed);
    EXPECT_FALSE(refused.error.isEmpty());
    // Only local files count.
    answer(0, {QStringLiteral("https://example.invalid/a.mp4")});
    EXPECT_EQ(portal.openFiles(request).kind, FileChooserPortal::Outcome::Kind::cancelled);
}

TEST(FileChooserPortal, ADesktopWithoutAPortalHasNone)
{
    PrivateDesktopPortal desktop;
    if (desktop.startBus().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    {
        FileChooserPortal portal(QDBusConnection::connectToBus(desktop.address, QStringLiteral("lonely")));
        EXPECT_FALSE(portal.isAvailable());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
    FileChooserPortal disconnected(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_FALSE(disconnected.isAvailable());
    EXPECT_EQ(FileChooserPortal::parentWindowName(0), QString());
}

} // namespace

#include "FileChooserPortalTest.moc"
