#include "PrivatePortal.h"

#include "TestUtil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>

namespace lc::test {
namespace {

const char* kFrontEnd = "/usr/libexec/xdg-desktop-portal";
const QString kBackEndName = QStringLiteral("org.freedesktop.impl.portal.desktop.lctest");

void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

} // namespace

PrivatePortal::~PrivatePortal()
{
    endProcess(frontEnd_);
    endProcess(backEnd_);
}

QString PrivatePortal::missing()
{
    if (!QFile::exists(QString::fromLatin1(kFrontEnd)))
        return QStringLiteral("xdg-desktop-portal is not installed (scripts/deps installs it)");
    return {};
}

bool PrivatePortal::start(const PrivatePipeWire& pipewire, const QStringList& backEndArguments, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    writeFile(dir_, QStringLiteral("lctest.portal"),
              "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.lctest\n"
              "Interfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=lctest\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : pipewire.clientEnvironment())
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), dir_.path());
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("lctest"));

    environment_ = env;
    // The back end owns its name before the front end starts, or the front end finds no screen cast.
    backEnd_.setProcessEnvironment(env);
    backEnd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backEnd_.start(QStringLiteral(LC_TEST_PORTAL), QStringList{kBackEndName} + backEndArguments);
    if (!waitUntil([&] { return backEndOutput().contains("ready "); }, 20000))
        return fail(QStringLiteral("the back end did not come up: ") + QString::fromUtf8(said_));
    frontEnd_.setProcessEnvironment(env);
    frontEnd_.setProcessChannelMode(QProcess::ForwardedChannels);
    frontEnd_.start(QString::fromLatin1(kFrontEnd), {QStringLiteral("--replace")});
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("no session bus"));
    if (!waitUntil([&] {
            return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value();
        }, 20000))
        return fail(QStringLiteral("the front end did not come up"));
    return true;
}

QByteArray PrivatePortal::backEndOutput()
{
    backEnd_.waitForReadyRead(10);
    said_ += backEnd_.readAllStandardOutput();
    return said_;
}

bool PrivatePortal::waitForBackEnd(const QByteArray& text, int times, int timeoutMs)
{
    return waitUntil([&] { return backEndOutput().count(text) >= times; }, timeoutMs);
}

void PrivatePortal::tellBackEnd(const QByteArray& command)
{
    backEnd_.write(command + '\n');
    backEnd_.waitForBytesWritten(1000);
}

} // namespace lc::test
