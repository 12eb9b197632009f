#include "platform/system/SystemInfo.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/utsname.h>

namespace lc {
namespace {

constexpr const char* kProductName = "/sys/devices/virtual/dmi/id/product_name";
constexpr const char* kDeviceTreeModel = "/sys/firmware/devicetree/base/model";
constexpr const char* kCpuInfo = "/proc/cpuinfo";
constexpr qint64 kMaxValueBytes = 4096;

} // namespace

QString SystemInfo::readValue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(kMaxValueBytes);
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

QString SystemInfo::listingValue(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Files below /proc have no size: they count as at their end before the first read, so they are read
    // until a read gives nothing.
    for (QByteArray bytes = file.readLine(); !bytes.isEmpty(); bytes = file.readLine()) {
        const QString line = QString::fromUtf8(bytes);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QString SystemInfo::machineName()
{
    utsname name{};
    if (::uname(&name) != 0)
        return QStringLiteral("null");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString machine = decoder(QByteArray(name.machine));
    return decoder.hasError() ? QStringLiteral("null") : machine;
}

QString SystemInfo::hardwareModel()
{
    for (const char* path : {kProductName, kDeviceTreeModel}) {
        const QString model = readValue(QString::fromLatin1(path));
        if (!model.isEmpty())
            return model;
    }
    return machineName();
}

QString SystemInfo::cpuBrandString()
{
    for (const char* key : {"model name", "Hardware", "cpu model"}) {
        const QString brand = listingValue(QString::fromLatin1(kCpuInfo), QString::fromLatin1(key));
        if (!brand.isEmpty())
            return brand;
    }
    return machineName();
}

} // namespace lc
