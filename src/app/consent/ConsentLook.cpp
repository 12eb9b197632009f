#include "consent/ConsentLook.h"

#include "core/Localization.h"

#include <QAbstractButton>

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
    return Localization::localized(QString::fromLatin1(key));
}

} // namespace lc::consent
