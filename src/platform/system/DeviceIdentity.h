#pragma once

// The identifier this computer presents to boards as its "uid".

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace lc {

class DeviceIdentity {
public:
    // Where the machine id is looked for, in order.
    static QStringList defaultMachineIdPaths();

    // A stable identifier derived from the machine id; the local time stamp form when no machine id can be read.
    static QString deviceUUID();
    static QString deviceUUID(const QStringList& machineIdPaths, const QDateTime& now);

    // The fallback: "yyyyMMdd-HHmmssSSS" in local time, so it differs from one launch to the next.
    static QString timeStamp(const QDateTime& now);

    // The machine id must not leave the computer as it is (it is meant to stay confidential), so boards get
    // an application-specific UUID keyed with it, in the upper-case 8-4-4-4-12 form. Empty when `machineId`
    // is not 32 hexadecimal digits.
    static QString applicationSpecificUUID(const QByteArray& machineId);
};

} // namespace lc
