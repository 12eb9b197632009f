#pragma once

// The features of the home page; the raw value is also the tag of the category's button.

#include <QString>

#include <optional>

namespace lc {

enum class FeatureCategory { camera = 0, IFP = 1, screen = 2, image = 3, video = 4, none = 5 };

// No value for any integer outside 0 to 5.
std::optional<FeatureCategory> featureCategoryFromRaw(qint64 raw);
inline qint64 rawValue(FeatureCategory category) { return static_cast<qint64>(category); }
// The case name, as the logs print it.
QString featureCategoryName(FeatureCategory category);

} // namespace lc
