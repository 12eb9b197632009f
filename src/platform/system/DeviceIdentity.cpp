#include "platform/system/DeviceIdentity.h"

#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>

#include <cctype>

namespace lc {
namespace {

// Fixed for this application: the same machine always gives the same identifier, other programs another one.
constexpr char kApplicationKey[] = "\x6c\x75\x6d\x61\x63\x61\x73\x74\x65\x72\x32\x2d\x75\x69\x64\x31";
constexpr int kMachineIdHexDigits = 32;

} // namespace

QStringList DeviceIdentity::defaultMachineIdPaths()
{
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

QString DeviceIdentity::deviceUUID()
{
    return deviceUUID(defaultMachineIdPaths(), QDateTime::currentDateTime());
}

QString DeviceIdentity::deviceUUID(const QStringList& machineIdPaths, const QDateTime& now)
{
    for (const QString& path : machineIdPaths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString uuid = applicationSpecificUUID(file.read(256).trimmed());
        if (!uuid.isEmpty())
            return uuid;
        LC_LOG_WARN("[DeviceIdentity] {} holds no machine id", path);
    }
    return timeStamp(now);
}

QString DeviceIdentity::timeStamp(const QDateTime& now)
{
    return now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
}

QString DeviceIdentity::applicationSpecificUUID(const QByteArray& machineId)
{
    if (machineId.size() != kMachineIdHexDigits)
        return {};
    for (char c : machineId) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    const QByteArray key = QByteArray::fromHex(machineId);
    QByteArray id = QMessageAuthenticationCode::hash(QByteArray(kApplicationKey, sizeof(kApplicationKey) - 1), key,
                                                     QCryptographicHash::Sha256)
                        .left(16);
    // A random-form (version 4, RFC 4122 variant) UUID, as other application-specific machine ids are.
    id[6] = static_cast<char>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<char>((id[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(id.toHex()).toUpper();
    return hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20);
}

} // namespace lc
