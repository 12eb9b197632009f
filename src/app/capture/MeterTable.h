#pragma once

// Maps a level in dB to a 0..1 meter position along a square-root response; -60 dB and below is 0.

#include <vector>

namespace lc {

struct MeterTable {
    static constexpr float kMinDB = -60.0f;
    static constexpr int tableSize = 300;

    MeterTable();
    // 0 for kMinDB and below, 1 for 0 dB and above.
    float valueForPower(float decibels) const;

    float scaleFactor = 0.0f;
    std::vector<float> meterTable;
};

} // namespace lc
