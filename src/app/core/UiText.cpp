#include "core/UiText.h"

namespace lc {

// Stand-ins until the shared resource lookup is merged.
QString localizedString(const QString& key)
{
    return key;
}

QPixmap imageNamed(const QString&)
{
    return {};
}

} // namespace lc
