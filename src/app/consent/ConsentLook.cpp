#include "consent/ConsentLook.h"

#include <QAbstractButton>
#include <QHash>

namespace lc::consent {

void applyOutlineStyle(QAbstractButton* button, const QColor& background, const QColor& tint, int cornerRadius)
{
    const QString tintText = QStringLiteral("rgba(%1,%2,%3,%4)")
                                 .arg(tint.red())
                                 .arg(tint.green())
                                 .arg(tint.blue())
                                 .arg(tint.alphaF());
    button->setStyleSheet(QStringLiteral("QAbstractButton { background-color: %1; color: %2; border: 1px solid %2;"
                                         " border-radius: %3px; }")
                              .arg(background.name(), tintText)
                              .arg(cornerRadius));
    button->setProperty("lcTint", tint);
}

QString localized(const char* key)
{
    static const QHash<QString, QString> texts{
        {"EULATitle", "End-User Licence Agreement"},
        {"PrivacyPolicyTitle", "Privacy Policy"},
        {"ServiceTermsTitle", "Terms of Service"},
        {"EULACheckboxTitle", "I have read and agree to the End-User Licence Agreement"},
        {"PrivacyPolicyCheckboxTitle", "I have read the Privacy Policy"},
        {"ServiceTermsCheckboxTitle", "I have read and accept the Terms of Service"},
        {"UploadLogCheckboxTitle", "Agree to the Privacy Policy to upload the log files"},
        {"ConfirmButtonTitle", "Confirm"},
        {"AgreeButtonTitle", "Agree"},
        {"DisagreeButtonTitle", "Disagree"},
        {"CancelButtonTitle", "Cancel"},
        {"MenuDeviceNameTitle", "Device name:"},
        {"MenuDeviceSettingTitle", "Device Settings"},
        {"MenuNetworkTestTitle", "Network Test"},
        {"MenuOTATitle", "Check for Updates"},
        {"About", "About"},
        {"Quit", "Quit"},
        {"CheckNetworkAvailableDescription", "Please check that the network is available."},
    };
    return texts.value(QString::fromLatin1(key), QString::fromLatin1(key));
}

} // namespace lc::consent
