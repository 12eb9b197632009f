#pragma once

// Ours and the reference measured one after the other, round after round, so that a change in the
// machine's load falls on both alike; the medians of the rounds are what a row reports, printed with
// every round's figures and the load average the rounds ran under.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/Rounds.h"

namespace lc::bench {

constexpr int kAlternatedRounds = 5;

// The one-, five- and fifteen-minute load averages as /proc/loadavg gives them.
inline std::string loadAverages()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Medians {
    double ours = -1;
    double reference = -1;
};

// Runs `ours` then `reference` `rounds` times; each gives one figure, or a negative one when it could not
// measure (then the whole comparison fails and gives nothing). `what` names the figure in the printout.
inline std::optional<Medians> alternate(const std::string& what, const std::function<double()>& ours,
                                        const std::function<double()>& reference, int rounds = kAlternatedRounds)
{
    std::vector<double> oursRounds, referenceRounds;
    std::printf("%s, %d alternated rounds (load %s)\n", what.c_str(), rounds, loadAverages().c_str());
    for (int round = 1; round <= rounds; ++round) {
        const double a = ours();
        const double b = a < 0 ? -1 : reference();
        std::printf("  round %d: ours %.4g, reference %.4g\n", round, a, b);
        std::fflush(stdout);
        if (a < 0 || b < 0)
            return std::nullopt;
        oursRounds.push_back(a);
        referenceRounds.push_back(b);
    }
    const Medians medians{median(oursRounds), median(referenceRounds)};
    std::printf("  medians: ours %.4g, reference %.4g, ratio %.3f (load %s)\n", medians.ours, medians.reference,
                medians.reference > 0 ? medians.ours / medians.reference : 0.0, loadAverages().c_str());
    std::fflush(stdout);
    return medians;
}

} // namespace lc::bench
