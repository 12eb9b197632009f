#include "app/core/HostLayout.h"

#include <gtest/gtest.h>

using namespace lc;

TEST(HostLayoutTest, RawValuesConvertBothWaysAndOthersGiveNoCase)
{
    for (HostMode mode : kHostModeCases)
        EXPECT_EQ(hostModeFromRaw(rawValue(mode)), mode);
    for (HostSplitMode mode : kHostSplitModeCases)
        EXPECT_EQ(hostSplitModeFromRaw(rawValue(mode)), mode);
    for (HostSplitCount count : kHostSplitCountCases)
        EXPECT_EQ(hostSplitCountFromRaw(rawValue(count)), count);
    for (HostSupportMode mode : kHostSupportModeCases)
        EXPECT_EQ(hostSupportModeFromRaw(rawValue(mode)), mode);
    for (TouchMode mode : kTouchModeCases)
        EXPECT_EQ(touchModeFromRaw(rawValue(mode)), mode);

    EXPECT_EQ(rawValue(HostMode::fullscreen), "fullscreen");
    EXPECT_EQ(rawValue(HostMode::split), "split");
    EXPECT_EQ(rawValue(HostMode::floating), "floating");
    EXPECT_EQ(rawValue(HostSplitMode::fix), "fix");
    EXPECT_EQ(rawValue(HostSplitMode::smart), "smart");
    EXPECT_EQ(rawValue(HostSupportMode::fullscreen), "fullscreen");
    EXPECT_EQ(rawValue(TouchMode::touchPad), "touchPad");

    for (const char* text : {"Split", "SPLIT", "", " split", "splitt", "fix"})
        EXPECT_FALSE(hostModeFromRaw(text)) << text;
    EXPECT_FALSE(hostSplitModeFromRaw("Smart"));
    EXPECT_FALSE(hostSupportModeFromRaw("split"));
    EXPECT_FALSE(touchModeFromRaw("touchpad"));

    const qint64 counts[] = {1, 2, 4, 6, 9};
    for (std::size_t i = 0; i < std::size(counts); ++i)
        EXPECT_EQ(rawValue(kHostSplitCountCases[i]), counts[i]);
    for (qint64 raw : {0LL, 3LL, 5LL, 7LL, 8LL, 10LL, -4LL})
        EXPECT_FALSE(hostSplitCountFromRaw(raw)) << raw;
}
