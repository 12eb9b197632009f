#pragma once

// Ours and the reference measured in turns, round after round, so that a machine that grows busier or
// quieter while a benchmark runs weighs on both sides alike; each side is the median of its rounds.

#include <functional>
#include <vector>

namespace lc::bench {

// Rounds of every comparison in scripts/bench's table.
inline constexpr int kRounds = 5;

struct Alternated {
    double ours = 0;
    double reference = 0;
    int rounds = 0;
};

// Runs ours, then the reference, `rounds` times; a round that reports a value below 0 (failed) is left
// out of its side's median.
Alternated alternate(int rounds, const std::function<double()>& ours, const std::function<double()>& reference);

// The median; 0 for none.
double median(std::vector<double> values);

// The 1-minute load average of the machine (/proc/loadavg), -1 when unknown.
double loadAverage();

} // namespace lc::bench
