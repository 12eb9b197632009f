#include "support/Rounds.h"

#include <algorithm>
#include <cstdio>

namespace lc::bench {

Alternated alternate(int rounds, const std::function<double()>& ours, const std::function<double()>& reference)
{
    std::vector<double> oursValues;
    std::vector<double> referenceValues;
    for (int round = 0; round < rounds; ++round) {
        if (const double value = ours(); value >= 0)
            oursValues.push_back(value);
        if (const double value = reference(); value >= 0)
            referenceValues.push_back(value);
    }
    return {median(oursValues), median(referenceValues),
            static_cast<int>(std::min(oursValues.size(), referenceValues.size()))};
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    const double upper = *middle;
    const double lower = *std::max_element(values.begin(), middle);
    return (lower + upper) / 2;
}

double loadAverage()
{
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file)
        return -1;
    double load = -1;
    if (std::fscanf(file, "%lf", &load) != 1)
        load = -1;
    std::fclose(file);
    return load;
}

} // namespace lc::bench
