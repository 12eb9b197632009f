#pragma once

// Which document a consent page shows, and in which situation.

#include "app/core/AppNotifications.h"
#include <QString>

#include <optional>

namespace lc {

enum class TermsType {
    firstCheckEULA = 0,
    firstCheckPrivacyPolicy = 1,
    firstCheckTermsOfService = 2,
    checkEULA = 3,
    checkPrivacyPolicy = 4,
    checkTermsOfService = 5,
    logUploadCheckPrivacyPolicy = 6,
};

namespace terms {

inline constexpr const char* kUploadLogFileNotification = notifications::kUploadLogFile;

std::optional<TermsType> fromRawValue(int raw);
// The resource name of the document ("eula_en", ...), found as ":/documents/<name>.html".
QString documentName(TermsType type);
QString title(TermsType type);
// None for the pages opened from the menu.
std::optional<QString> checkboxTitle(TermsType type);
// The document's HTML, or none when it is missing.
std::optional<QString> htmlContent(TermsType type);

// The stored answers, in the standard user defaults.
bool isEulaPending();
bool isTermsOfServicePending();
bool isPrivacyPolicyPending();
bool isPrivacyPolicyAgreed();
void storeEulaAccepted();
void storeTermsOfServiceAccepted();
void storePrivacyPolicyAnswered();
void storePrivacyPolicyAgreed(bool agreed);

// The first-start page for the first pending document, or none when all three are current.
std::optional<TermsType> firstPendingDocument();

} // namespace terms
} // namespace lc
