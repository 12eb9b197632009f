#include "platform/system/SessionBus.h"

#include "platform/foundation/Log.h"

#include <QFileInfo>

#include <cstdlib>

#include <unistd.h>

namespace lc::SessionBus {

QString preventAutolaunch()
{
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return QString::fromUtf8(named);
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    const QString socket = runtime + QStringLiteral("/bus");
    // Escaping of D-Bus addresses: any byte outside [-0-9A-Za-z_/.\*] is written as %XX.
    QByteArray address = "unix:path=";
    for (const char byte : socket.toUtf8()) {
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           byte == '-' || byte == '_' || byte == '/' || byte == '.' || byte == '\\' || byte == '*';
        address += plain ? QByteArray(1, byte) : QByteArray(1, byte).toHex().toUpper().prepend('%');
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    if (!QFileInfo(socket).exists())
        LC_LOG_INFO("[SessionBus] no session bus ({} does not exist): the screen-capture portal and sleep "
                    "inhibition are unavailable",
                    socket);
    return QString::fromUtf8(address);
}

} // namespace lc::SessionBus
