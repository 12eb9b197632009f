#include "app/home/FeatureWindows.h"

#include "platform/foundation/NotificationCenter.h"

namespace lc {

void NoFeatureWindows::openMediaPanel(FeatureCategory)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("mediaSelectCancel"));
}

} // namespace lc
