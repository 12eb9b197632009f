#include "app/core/FeatureCategory.h"

namespace lc {

std::optional<FeatureCategory> featureCategoryFromRaw(qint64 raw)
{
    if (raw < rawValue(FeatureCategory::camera) || raw > rawValue(FeatureCategory::none))
        return std::nullopt;
    return static_cast<FeatureCategory>(raw);
}

QString featureCategoryName(FeatureCategory category)
{
    switch (category) {
    case FeatureCategory::camera: return QStringLiteral("camera");
    case FeatureCategory::IFP: return QStringLiteral("IFP");
    case FeatureCategory::screen: return QStringLiteral("screen");
    case FeatureCategory::image: return QStringLiteral("image");
    case FeatureCategory::video: return QStringLiteral("video");
    case FeatureCategory::none: return QStringLiteral("none");
    }
    return {};
}

} // namespace lc
