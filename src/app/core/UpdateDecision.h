#pragma once

// What the update service's answers and the board's match code mean; pure, any thread.

#include "app/core/VersionCode.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace lc {

// One market's offer, as the service describes it.
struct UpdateOffer {
    QString downloadLink;
    QString versionName;
    qint64 versionCode = 0;

    bool operator==(const UpdateOffer&) const = default;
};

// The service offers an update with this result code.
inline constexpr qint64 kUpdateOfferedResultCode = 9906;

// The offer in one decoded answer (nothing when the request failed), when it is newer than `own`:
// an object with an integer "ResultCode" of 9906 and a "getUpdateList" object whose "versionCode",
// "downloadLink" and "versionName" are texts, the code reading as a newer version.
std::optional<UpdateOffer> takeUpdateOffer(const std::optional<QJsonValue>& answer, const VersionCode& own);

// How a check ends once both markets have answered.
enum class UpdateOutcome {
    nothing,       // automatic check without a (new enough) offer
    offer,         // the offer sheet
    noUpdateAlert, // manual check that found nothing
};
UpdateOutcome updateDecision(bool isManual, const QString& newVersionName, qint64 newVersion, qint64 skipVersion);

// This application's compatibility code; the board sends its own as "matchCode" in "hostInfo".
inline constexpr qint64 kApplicationMatchCode = 9;

enum class MatchCodeVerdict {
    compatible,
    clientNeedUpdate, // the board is newer: this application needs an update
    hostNeedUpdate,   // the board is older
};
MatchCodeVerdict matchCodeVerdict(qint64 boardMatchCode);

} // namespace lc
