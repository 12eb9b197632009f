// The low-delay rule of the board's sound: a decoded block is dropped once more than 0.1 s waits in the
// player, each waiting block counting 1024/48000 x 0.5 s.

#include "app/byom/AudioBacklog.h"
#include "app/byom/BYOMAudioManager.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

TEST(BYOMAudioDrop, ABlockIsDroppedFromTheTenthWaitingBlockOn)
{
    struct Row {
        qint64 scheduled, played;
        double latencyMs;
        bool dropped;
    };
    const Row rows[] = {
        {0, 0, 0.0, false},  {5, 7, 0.0, false},   {9, 0, 96.0, false},
        {10, 0, 106.7, true}, {18, 0, 192.0, true}, {19, 0, 202.7, true}, {30, 21, 96.0, false},
    };
    BYOMAudioManager& audio = BYOMAudioManager::shared();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scheduled);
        audio.statistics().framesScheduled = row.scheduled;
        audio.statistics().framesPlayed = row.played;
        EXPECT_NEAR(audio.latencyEstimate() * 1000, row.latencyMs, 0.05);
        const qint64 before = audio.droppedFrameCount();
        audio.playAudioDirectly(std::vector<float>(2048, 0.25f));
        EXPECT_EQ(audio.droppedFrameCount() - before, row.dropped ? 1 : 0);
        // Without a running player nothing is scheduled either.
        EXPECT_EQ(audio.statistics().framesScheduled, row.scheduled);
    }
}

// The rule itself, which the player window's sound path follows too: the limit a drop is logged against.
TEST(BYOMAudioDrop, TheRuleNamesTheLimitTheDelayIsOver)
{
    struct Row {
        qint64 waiting;
        std::optional<double> limitMs;
    };
    const Row rows[] = {{0, std::nullopt}, {9, std::nullopt}, {10, 80.0}, {18, 80.0}, {19, 50.0}, {200, 50.0}};
    AudioBacklog backlog;
    qint64 drops = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.waiting);
        backlog.framesScheduled = row.waiting + 3;
        backlog.framesPlayed = 3;
        const auto drop = backlog.dropNext();
        ASSERT_EQ(drop.has_value(), row.limitMs.has_value());
        if (!drop)
            continue;
        EXPECT_DOUBLE_EQ(drop->limitMs, *row.limitMs);
        EXPECT_NEAR(drop->latencyMs, backlog.latency() * 1000, 1e-9);
        EXPECT_EQ(drop->dropped, ++drops);
    }
    EXPECT_EQ(backlog.dropped(), drops);
}

} // namespace
} // namespace lc
