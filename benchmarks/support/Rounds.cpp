#include "support/Rounds.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace lc::bench {
namespace {

std::string figuresText(const Figures& figures)
{
    if (figures.empty())
        return "measured nothing";
    std::string text;
    for (const auto& [name, value] : figures) {
        char figure[96] = {};
        std::snprintf(figure, sizeof figure, "%s%s %.4g", text.empty() ? "" : ", ", name.c_str(), value);
        text += figure;
    }
    return text;
}

// A single figure's rounds are printed without its name.
std::string roundText(const Figures& figures)
{
    if (figures.size() == 1 && figures.begin()->first.empty()) {
        char figure[32] = {};
        std::snprintf(figure, sizeof figure, "%.4g", figures.begin()->second);
        return figure;
    }
    return figuresText(figures);
}

} // namespace

Alternated AlternatedFigures::pair(const std::string& oursName, const std::string& referenceName) const
{
    const auto oursFigure = ours.find(oursName);
    const auto referenceFigure = reference.find(referenceName);
    return {oursFigure == ours.end() ? -1 : oursFigure->second,
            referenceFigure == reference.end() ? -1 : referenceFigure->second, rounds};
}

std::optional<AlternatedFigures> alternateFigures(const std::string& what, const std::function<Figures()>& ours,
                                                  const std::function<Figures()>& reference, int rounds)
{
    std::printf("%s, %d alternated rounds (load %s)\n", what.c_str(), rounds, loadAverages().c_str());
    std::fflush(stdout);
    std::map<std::string, std::vector<double>> oursRounds;
    std::map<std::string, std::vector<double>> referenceRounds;
    int measured = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Who goes first changes every round, so that neither side always runs on a machine the other one
        // has just warmed up (or left busy).
        Figures a;
        Figures b;
        if (round % 2 == 1) {
            a = ours();
            b = reference();
        } else {
            b = reference();
            a = ours();
        }
        std::printf("  round %d: ours %s; reference %s%s\n", round, roundText(a).c_str(), roundText(b).c_str(),
                    a.empty() || b.empty() ? " (left out)" : "");
        std::fflush(stdout);
        if (a.empty() || b.empty())
            continue;
        ++measured;
        for (const auto& [name, value] : a)
            oursRounds[name].push_back(value);
        for (const auto& [name, value] : b)
            referenceRounds[name].push_back(value);
    }
    if (measured == 0)
        return std::nullopt;
    AlternatedFigures medians;
    medians.rounds = measured;
    for (const auto& [name, values] : oursRounds)
        medians.ours[name] = median(values);
    for (const auto& [name, values] : referenceRounds)
        medians.reference[name] = median(values);
    std::printf("  medians of %d rounds: ours %s; reference %s (load %s)\n", measured, roundText(medians.ours).c_str(),
                roundText(medians.reference).c_str(), loadAverages().c_str());
    std::fflush(stdout);
    return medians;
}

std::optional<Alternated> alternate(const std::string& what, const std::function<double()>& ours,
                                    const std::function<double()>& reference, int rounds)
{
    const auto asFigures = [](const std::function<double()>& side) {
        return [&side]() -> Figures {
            const double value = side();
            return value < 0 ? Figures{} : Figures{{"", value}};
        };
    };
    const std::optional<AlternatedFigures> medians = alternateFigures(what, asFigures(ours), asFigures(reference), rounds);
    if (!medians)
        return std::nullopt;
    return (*medians)[""];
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

std::string loadAverages()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace lc::bench
