#include "app/consent/ConsentLook.h"

#include "app/core/Localization.h"

namespace lc::consent {

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

} // namespace lc::consent
