#pragma once

// Ours and the reference measured in turns, round after round (ours first in odd rounds, the reference
// first in even ones), so that a machine that grows busier or quieter while a benchmark runs weighs on
// both sides alike; each side is the median of its rounds. Every round's figures are printed as they
// come, then the medians with the load average they ran under.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lc::bench {

// Rounds of every comparison in scripts/bench's table.
inline constexpr int kRounds = 5;

// One figure of both sides: the medians of `rounds` rounds.
struct Alternated {
    double ours = -1;
    double reference = -1;
    int rounds = 0;
};

// What one side measured in one round, by name ("median ms", "p95 ms", "CPU ms per frame"); empty when
// the round measured nothing.
using Figures = std::map<std::string, double>;

// Several figures of both sides, each the median of the rounds in which both sides measured.
struct AlternatedFigures {
    Figures ours;
    Figures reference;
    int rounds = 0;

    // One figure of both sides, as a row of the table takes it; -1 for a side that has no such figure.
    Alternated operator[](const std::string& name) const { return pair(name, name); }
    // Ours' `oursName` beside the reference's `referenceName` (a reference side may measure several).
    Alternated pair(const std::string& oursName, const std::string& referenceName) const;
};

// Runs ours, then the reference, `rounds` times. A round in which either side measured nothing is printed
// and left out of both sides' medians; none when no round measured both. `what` names the comparison in
// the printout.
std::optional<AlternatedFigures> alternateFigures(const std::string& what, const std::function<Figures()>& ours,
                                                  const std::function<Figures()>& reference, int rounds = kRounds);

// The same for one figure a round; a figure below 0 means the round measured nothing.
std::optional<Alternated> alternate(const std::string& what, const std::function<double()>& ours,
                                    const std::function<double()>& reference, int rounds = kRounds);

// The median; 0 for none.
double median(std::vector<double> values);

// The 1-minute load average of the machine (/proc/loadavg), -1 when unknown.
double loadAverage();

// The one-, five- and fifteen-minute load averages as /proc/loadavg gives them.
std::string loadAverages();

} // namespace lc::bench
