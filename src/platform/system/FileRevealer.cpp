#include "platform/system/FileRevealer.h"

#include "platform/foundation/Log.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

namespace lc {

std::unique_ptr<FileRevealer> FileRevealer::create()
{
    return std::make_unique<DBusFileRevealer>();
}

namespace {

// Only a session that names its bus has one: the bus library would otherwise start a bus of its own.
bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

bool DBusFileRevealer::revealFile(const QString& path)
{
    if (!bus_ && hasSessionBus())
        bus_ = QDBusConnection::sessionBus();
    if (!bus_ || !bus_->isConnected()) {
        LC_LOG_WARN("[FileRevealer] no session bus: {} is not shown", path);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Blocking, with a limit: the caller may quit right after, and the request must have left by then.
    const QDBusMessage answer = bus_->call(call, QDBus::Block, kCallTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        LC_LOG_WARN("[FileRevealer] the file manager did not show {}: {}", path, answer.errorMessage());
        return false;
    }
    LC_LOG_INFO("[FileRevealer] shown in the file manager: {}", path);
    return true;
}

} // namespace lc
