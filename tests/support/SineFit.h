#pragma once

// How well each 50-ms piece of a recording matches a sine of a known frequency: the way the tests judge
// sound that went through the program in real time. A wrong sample rate or channel count is off by far
// more than a 50-ms fit forgives; a block dropped or repeated spoils only the piece it falls in.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace lc::test {

struct SineFit {
    double startSeconds;
    double amplitude;
    // What the sine does not explain, relative to the sine, in dB.
    double residualDb;
};

// Fits a sin(wt) + b cos(wt) + c to each whole 50-ms segment of `samples` by least squares.
inline std::vector<SineFit> fitSineSegments(const std::vector<float>& samples, int rate, double frequency)
{
    const std::size_t length = std::size_t(rate) / 20;
    const double w = 2 * M_PI * frequency / rate;
    std::vector<SineFit> fits;
    for (std::size_t start = 0; start + length <= samples.size(); start += length) {
        // The normal equations of the three basis functions.
        double m[3][4] = {};
        for (std::size_t i = 0; i < length; ++i) {
            const double basis[3] = {std::sin(w * double(i)), std::cos(w * double(i)), 1.0};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    m[r][c] += basis[r] * basis[c];
                m[r][3] += basis[r] * samples[start + i];
            }
        }
        for (int pivot = 0; pivot < 3; ++pivot)
            for (int r = 0; r < 3; ++r) {
                if (r == pivot)
                    continue;
                const double factor = m[r][pivot] / m[pivot][pivot];
                for (int c = pivot; c < 4; ++c)
                    m[r][c] -= factor * m[pivot][c];
            }
        const double a = m[0][3] / m[0][0];
        const double b = m[1][3] / m[1][1];
        const double offset = m[2][3] / m[2][2];
        double fitted = 0;
        double residual = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double sine = a * std::sin(w * double(i)) + b * std::cos(w * double(i)) + offset;
            fitted += sine * sine;
            residual += (samples[start + i] - sine) * (samples[start + i] - sine);
        }
        fits.push_back({double(start) / rate, std::hypot(a, b),
                        10 * std::log10(std::max(residual, 1e-30) / std::max(fitted, 1e-30))});
    }
    return fits;
}

// One line per segment, for a failure's message.
inline std::string describe(const std::vector<SineFit>& fits)
{
    std::ostringstream text;
    text.precision(3);
    for (const SineFit& fit : fits)
        text << fit.startSeconds << " s: amplitude " << fit.amplitude << ", residual " << fit.residualDb << " dB\n";
    return text.str();
}

} // namespace lc::test
