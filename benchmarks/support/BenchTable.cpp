#include "support/BenchTable.h"

#include <cmath>
#include <cstdio>

namespace lc::bench {
namespace {

std::string goalText(const Goal& goal)
{
    char text[64] = {};
    switch (goal.kind) {
    case Goal::Kind::none: return "-";
    case Goal::Kind::ratioAtLeast: std::snprintf(text, sizeof text, "ratio >= %g", goal.bound); break;
    case Goal::Kind::ratioAtMost: std::snprintf(text, sizeof text, "ratio <= %g", goal.bound); break;
    case Goal::Kind::oursAtLeast: std::snprintf(text, sizeof text, "ours >= %g", goal.bound); break;
    case Goal::Kind::oursAtMost: std::snprintf(text, sizeof text, "ours <= %g", goal.bound); break;
    }
    return text;
}

const char* verdict(const Goal& goal, double ours, double ratio)
{
    switch (goal.kind) {
    case Goal::Kind::none: return "-";
    case Goal::Kind::ratioAtLeast: return std::isfinite(ratio) && ratio >= goal.bound ? "met" : "MISSED";
    case Goal::Kind::ratioAtMost: return std::isfinite(ratio) && ratio <= goal.bound ? "met" : "MISSED";
    case Goal::Kind::oursAtLeast: return ours >= goal.bound ? "met" : "MISSED";
    case Goal::Kind::oursAtMost: return ours <= goal.bound ? "met" : "MISSED";
    }
    return "-";
}

void printRow(const std::string& metric, double ours, double reference, const std::string& referenceName, Goal goal,
              int rounds)
{
    const double ratio = reference > 0 ? ours / reference : NAN;
    const std::string target = goalText(goal);
    const char* outcome = verdict(goal, ours, ratio);
    const double load = loadAverage();
    std::printf("%s: ours %.4g, %s %.4g, ratio %.3f, goal %s: %s (%d round%s, load %.1f)\n", metric.c_str(), ours,
                referenceName.c_str(), reference, ratio, target.c_str(), outcome, rounds, rounds == 1 ? "" : "s", load);
    std::printf("@bench-row\t%s\t%.4g\t%.4g\t%s\t%.3f\t%s\t%s\t%d\t%.1f\n", metric.c_str(), ours, reference,
                referenceName.c_str(), ratio, target.c_str(), outcome, rounds, load);
    std::fflush(stdout);
}

} // namespace

void reportRow(const std::string& metric, double ours, double reference, const std::string& referenceName,
               Goal goal)
{
    printRow(metric, ours, reference, referenceName, goal, 1);
}

void reportRow(const std::string& metric, const Alternated& measured, const std::string& referenceName, Goal goal)
{
    printRow(metric, measured.ours, measured.reference, referenceName, goal, measured.rounds);
}

} // namespace lc::bench
