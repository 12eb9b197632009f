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

} // namespace

void reportRow(const std::string& metric, double ours, double reference, const std::string& referenceName,
               Goal goal)
{
    const double ratio = reference > 0 ? ours / reference : NAN;
    const std::string target = goalText(goal);
    const char* outcome = verdict(goal, ours, ratio);
    std::printf("%s: ours %.4g, %s %.4g, ratio %.3f, goal %s: %s\n", metric.c_str(), ours, referenceName.c_str(),
                reference, ratio, target.c_str(), outcome);
    std::printf("@bench-row\t%s\t%.4g\t%.4g\t%s\t%.3f\t%s\t%s\n", metric.c_str(), ours, reference, referenceName.c_str(),
                ratio, target.c_str(), outcome);
    std::fflush(stdout);
}

} // namespace lc::bench
