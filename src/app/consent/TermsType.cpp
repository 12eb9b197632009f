#include "consent/TermsType.h"

#include "consent/ConsentLook.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>

namespace lc::terms {
namespace {

constexpr const char* kEULADocumentVersion = "v.20250902";
constexpr const char* kTermsOfServiceDocumentVersion = "v.20250902";
constexpr const char* kPrivacyPolicyDocumentVersion = "v.20250902";
constexpr const char* kIsFirstCheckEulaVersion = "isFirstCheckEulaVersion";
constexpr const char* kIsFirstCheckTermsOfServiceVersion = "isFirstCheckTermsOfServiceVersion";
constexpr const char* kIsFirstCheckPrivacyPolicyVersion = "isFirstCheckPrivacyPolicyVersion";
constexpr const char* kIsPrivacyPolicyAgreed = "isPrivacyPolicyAgreed";

bool isPending(const char* key, const char* currentVersion)
{
    return UserDefaults::standard().stringValue(key).value_or(QString()) != QLatin1String(currentVersion);
}

void store(const char* key, const QJsonValue& value)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(key, value);
    defaults.synchronize();
}

} // namespace

std::optional<TermsType> fromRawValue(int raw)
{
    if (raw < 0 || raw > static_cast<int>(TermsType::logUploadCheckPrivacyPolicy))
        return std::nullopt;
    return static_cast<TermsType>(raw);
}

QString documentName(TermsType type)
{
    switch (type) {
    case TermsType::firstCheckEULA:
    case TermsType::checkEULA:
        return QStringLiteral("eula_en");
    case TermsType::firstCheckTermsOfService:
    case TermsType::checkTermsOfService:
        return QStringLiteral("termsOfService_en");
    case TermsType::firstCheckPrivacyPolicy:
    case TermsType::checkPrivacyPolicy:
    case TermsType::logUploadCheckPrivacyPolicy:
        break;
    }
    return QStringLiteral("privacyPolicy_en");
}

QString title(TermsType type)
{
    const QString name = documentName(type);
    if (name == QLatin1String("eula_en"))
        return consent::localized("EULATitle");
    if (name == QLatin1String("termsOfService_en"))
        return consent::localized("ServiceTermsTitle");
    return consent::localized("PrivacyPolicyTitle");
}

std::optional<QString> checkboxTitle(TermsType type)
{
    switch (type) {
    case TermsType::firstCheckEULA:
        return consent::localized("EULACheckboxTitle");
    case TermsType::firstCheckPrivacyPolicy:
        return consent::localized("PrivacyPolicyCheckboxTitle");
    case TermsType::firstCheckTermsOfService:
        return consent::localized("ServiceTermsCheckboxTitle");
    case TermsType::logUploadCheckPrivacyPolicy:
        return consent::localized("UploadLogCheckboxTitle");
    case TermsType::checkEULA:
    case TermsType::checkPrivacyPolicy:
    case TermsType::checkTermsOfService:
        break;
    }
    return std::nullopt;
}

std::optional<QString> htmlContent(TermsType type)
{
    const QString name = documentName(type);
    QFile file(QStringLiteral(":/documents/%1.html").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        LC_LOG_DEBUG("{}.html not found!", name);
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

bool isEulaPending()
{
    return isPending(kIsFirstCheckEulaVersion, kEULADocumentVersion);
}

bool isTermsOfServicePending()
{
    return isPending(kIsFirstCheckTermsOfServiceVersion, kTermsOfServiceDocumentVersion);
}

bool isPrivacyPolicyPending()
{
    return isPending(kIsFirstCheckPrivacyPolicyVersion, kPrivacyPolicyDocumentVersion);
}

bool isPrivacyPolicyAgreed()
{
    return UserDefaults::standard().boolValue(kIsPrivacyPolicyAgreed).value_or(false);
}

void storeEulaAccepted()
{
    store(kIsFirstCheckEulaVersion, QString::fromLatin1(kEULADocumentVersion));
}

void storeTermsOfServiceAccepted()
{
    store(kIsFirstCheckTermsOfServiceVersion, QString::fromLatin1(kTermsOfServiceDocumentVersion));
}

void storePrivacyPolicyAnswered()
{
    store(kIsFirstCheckPrivacyPolicyVersion, QString::fromLatin1(kPrivacyPolicyDocumentVersion));
}

void storePrivacyPolicyAgreed(bool agreed)
{
    store(kIsPrivacyPolicyAgreed, agreed);
}

std::optional<TermsType> firstPendingDocument()
{
    if (isEulaPending())
        return TermsType::firstCheckEULA;
    if (isTermsOfServicePending())
        return TermsType::firstCheckTermsOfService;
    if (isPrivacyPolicyPending())
        return TermsType::firstCheckPrivacyPolicy;
    return std::nullopt;
}

} // namespace lc::terms
