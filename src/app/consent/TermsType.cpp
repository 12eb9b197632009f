#include "app/consent/TermsType.h"

#include "app/consent/ConsentLook.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>

namespace lc::terms {
namespace {

void store(const char* key, const QJsonValue& value)
{
    UserDefaults& defaults = HomeManger::shared().storage();
    defaults.set(QString::fromLatin1(key), value);
    if (!defaults.synchronize())
        LC_LOG_ERROR("[Terms] \"{}\" could not be saved", key);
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
        LC_LOG_DEBUG("[TermsType] {}.html not found!", name);
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

bool isEulaPending()
{
    return HomeManger::shared().isFirstCheckEulaVersion() != QLatin1String(HomeManger::EULADocumentVersion);
}

bool isTermsOfServicePending()
{
    return HomeManger::shared().isFirstCheckTermsOfServiceVersion()
           != QLatin1String(HomeManger::TermsOfServiceDocumentVersion);
}

bool isPrivacyPolicyPending()
{
    return HomeManger::shared().isFirstCheckPrivacyPolicyVersion()
           != QLatin1String(HomeManger::PrivacyPolicyDocumentVersion);
}

bool isPrivacyPolicyAgreed()
{
    return HomeManger::shared().isPrivacyPolicyAgreed();
}

void storeEulaAccepted()
{
    store(settings::kIsFirstCheckEulaVersion, QString::fromLatin1(HomeManger::EULADocumentVersion));
}

void storeTermsOfServiceAccepted()
{
    store(settings::kIsFirstCheckTermsOfServiceVersion, QString::fromLatin1(HomeManger::TermsOfServiceDocumentVersion));
}

void storePrivacyPolicyAnswered()
{
    store(settings::kIsFirstCheckPrivacyPolicyVersion, QString::fromLatin1(HomeManger::PrivacyPolicyDocumentVersion));
}

void storePrivacyPolicyAgreed(bool agreed)
{
    store(settings::kIsPrivacyPolicyAgreed, agreed);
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
