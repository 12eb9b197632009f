#include "app/core/FeatureCategory.h"

#include <gtest/gtest.h>

using namespace lc;

TEST(FeatureCategoryTest, RawValuesAndNames)
{
    struct Case {
        FeatureCategory category;
        qint64 raw;
        const char* name;
    };
    const Case cases[] = {
        {FeatureCategory::camera, 0, "camera"}, {FeatureCategory::IFP, 1, "IFP"},
        {FeatureCategory::screen, 2, "screen"}, {FeatureCategory::image, 3, "image"},
        {FeatureCategory::video, 4, "video"},   {FeatureCategory::none, 5, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.category), c.raw);
        EXPECT_EQ(featureCategoryFromRaw(c.raw), c.category);
        EXPECT_EQ(featureCategoryName(c.category), c.name);
    }
    for (qint64 raw : {-1LL, 6LL, 1000LL})
        EXPECT_FALSE(featureCategoryFromRaw(raw)) << raw;
}
