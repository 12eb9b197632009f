#pragma once

// One row of scripts/bench's table: a figure of ours beside its reference measured in the same run, the
// ratio ours / reference, and the goal it is held to, with the rounds it is the median of and the machine's
// load average when it was taken. Each row is printed at once, readable as it stands, and once more as a
// tagged line that scripts/bench collects.

#include "support/Rounds.h"

#include <string>

namespace lc::bench {

struct Goal {
    enum class Kind { none, ratioAtLeast, ratioAtMost, oursAtLeast, oursAtMost };
    Kind kind = Kind::none;
    double bound = 0;

    static Goal ratioAtLeast(double bound) { return {Kind::ratioAtLeast, bound}; }
    static Goal ratioAtMost(double bound) { return {Kind::ratioAtMost, bound}; }
    static Goal oursAtLeast(double bound) { return {Kind::oursAtLeast, bound}; }
    static Goal oursAtMost(double bound) { return {Kind::oursAtMost, bound}; }
};

// `metric` carries its unit in its name (decodeFramesPerSecond1080p); a reference below 0 means none.
void reportRow(const std::string& metric, double ours, double reference, const std::string& referenceName,
               Goal goal = {});
// The medians of alternated rounds.
void reportRow(const std::string& metric, const Alternated& measured, const std::string& referenceName, Goal goal = {});

} // namespace lc::bench
