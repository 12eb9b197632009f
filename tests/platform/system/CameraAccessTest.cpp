// The camera portal as the desktop offers it, on a session bus of the test's own: a portal that allows,
// one whose user refuses, one that answers the request object only after its reply, a portal without the
// camera interface and a bus without a portal.

#include "platform/system/CameraAccess.h"

#include "PrivateSessionBus.h"
#include "TestUtil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace lc;
using lc::test::PrivateSessionBus;

namespace {

// org.freedesktop.portal.Camera as xdg-desktop-portal offers it: AccessCamera returns the request object
// and the answer comes later as that object's Response signal.
class FakeCameraPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Camera")
public:
    FakeCameraPortal(QDBusConnection bus, uint answer) : bus_(std::move(bus)), answer_(answer) {}
    int requests = 0;

public slots:
    QDBusObjectPath AccessCamera(const QVariantMap& options, const QDBusMessage& message)
    {
        ++requests;
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The user takes a moment to answer.
        QTimer::singleShot(50, this, [this, path] {
            QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            response << answer_ << QVariantMap{};
            bus_.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
    uint answer_;
};

// A portal service that offers other interfaces but not the camera's.
class PortalWithoutCamera : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public slots:
    QString Version() { return QStringLiteral("1"); }
};

struct Outcome {
    CameraAccess::Answer answer;
    QString why;
};

std::optional<Outcome> ask(const QString& address)
{
    std::optional<Outcome> outcome;
    {
        CameraAccess access(QDBusConnection::connectToBus(address, QStringLiteral("program")));
        access.request([&outcome](CameraAccess::Answer answer, const QString& why) { outcome = Outcome{answer, why}; });
        test::waitUntil([&outcome] { return outcome.has_value(); }, 10000);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    return outcome;
}

} // namespace

TEST(CameraAccess, ThePortalsAnswerIsPassedOn)
{
    PrivateSessionBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    for (const auto& [answer, expected] : {std::pair{0u, CameraAccess::Answer::granted},
                                           std::pair{1u, CameraAccess::Answer::refused},
                                           std::pair{2u, CameraAccess::Answer::refused}}) {
        SCOPED_TRACE(answer);
        QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal"));
        FakeCameraPortal portal(portalBus, answer);
        ASSERT_TRUE(portalBus.registerObject(QString::fromLatin1(CameraAccess::kPath), &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(CameraAccess::kService)));
        const std::optional<Outcome> outcome = ask(bus.address);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->answer, expected) << CameraAccess::describe(outcome->answer);
        EXPECT_EQ(portal.requests, 1);
        portalBus.unregisterService(QString::fromLatin1(CameraAccess::kService));
        portalBus.unregisterObject(QString::fromLatin1(CameraAccess::kPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
}

TEST(CameraAccess, WithoutACameraPortalTheAnswerIsUnavailable)
{
    PrivateSessionBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    // No portal at all on the bus.
    std::optional<Outcome> outcome = ask(bus.address);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->answer, CameraAccess::Answer::unavailable);
    EXPECT_FALSE(outcome->why.isEmpty());

    // A portal whose desktop offers no camera interface.
    {
        QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal"));
        PortalWithoutCamera portal;
        ASSERT_TRUE(portalBus.registerObject(QString::fromLatin1(CameraAccess::kPath), &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(CameraAccess::kService)));
        outcome = ask(bus.address);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->answer, CameraAccess::Answer::unavailable);
        portalBus.unregisterService(QString::fromLatin1(CameraAccess::kService));
        portalBus.unregisterObject(QString::fromLatin1(CameraAccess::kPath));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));

    // No session bus at all.
    std::optional<Outcome> none;
    CameraAccess disconnected(QDBusConnection(QStringLiteral("not connected")));
    disconnected.request([&none](CameraAccess::Answer answer, const QString& why) { none = Outcome{answer, why}; });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->answer, CameraAccess::Answer::unavailable);
}

#include "CameraAccessTest.moc"
