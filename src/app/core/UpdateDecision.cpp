#include "app/core/UpdateDecision.h"

#include <QJsonObject>

namespace lc {

std::optional<UpdateOffer> takeUpdateOffer(const std::optional<QJsonValue>& answer, const VersionCode& own)
{
    if (!answer || !answer->isObject())
        return std::nullopt;
    const QJsonObject object = answer->toObject();
    const QJsonValue list = object.value(QLatin1String("getUpdateList"));
    const QJsonValue resultCode = object.value(QLatin1String("ResultCode"));
    // An integer number: 9906.0 is one, "9906" and 9906.5 are not.
    if (!list.isObject() || !resultCode.isDouble() || resultCode.toDouble() != static_cast<double>(resultCode.toInteger()))
        return std::nullopt;
    const QJsonObject offered = list.toObject();
    const QJsonValue versionCode = offered.value(QLatin1String("versionCode"));
    const QJsonValue downloadLink = offered.value(QLatin1String("downloadLink"));
    const QJsonValue versionName = offered.value(QLatin1String("versionName"));
    if (!versionCode.isString() || !downloadLink.isString() || !versionName.isString())
        return std::nullopt;
    const std::optional<VersionCode> code = VersionCode::fromCode(versionCode.toString());
    if (!code || !(own < *code) || resultCode.toInteger() != kUpdateOfferedResultCode)
        return std::nullopt;
    bool fits = false;
    const qint64 number = versionCode.toString().toLongLong(&fits);
    if (!fits)
        return std::nullopt;
    return UpdateOffer{downloadLink.toString(), versionName.toString(), number};
}

UpdateOutcome updateDecision(bool isManual, const QString& newVersionName, qint64 newVersion, qint64 skipVersion)
{
    if (newVersionName.isEmpty())
        return isManual ? UpdateOutcome::noUpdateAlert : UpdateOutcome::nothing;
    if (isManual)
        return UpdateOutcome::offer;
    if (VersionCode::fromCode(skipVersion) >= VersionCode::fromCode(newVersion))
        return UpdateOutcome::nothing;
    return UpdateOutcome::offer;
}

MatchCodeVerdict matchCodeVerdict(qint64 boardMatchCode)
{
    if (boardMatchCode > kApplicationMatchCode)
        return MatchCodeVerdict::clientNeedUpdate;
    if (boardMatchCode < kApplicationMatchCode)
        return MatchCodeVerdict::hostNeedUpdate;
    return MatchCodeVerdict::compatible;
}

} // namespace lc
