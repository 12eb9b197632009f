#include "app/capture/MeterTable.h"

#include <cmath>

namespace lc {

MeterTable::MeterTable()
{
    const float dbResolution = kMinDB / static_cast<float>(tableSize - 1);
    scaleFactor = 1.0f / dbResolution;
    const float minAmp = std::pow(10.0f, 0.05f * kMinDB);
    const float invAmpRange = 1.0f / (1.0f - minAmp);
    meterTable.reserve(tableSize);
    for (int i = 0; i < tableSize; ++i) {
        const float decibels = static_cast<float>(i) * dbResolution;
        const float amp = std::pow(10.0f, 0.05f * decibels);
        meterTable.push_back(std::sqrt(std::max(0.0f, (amp - minAmp) * invAmpRange)));
    }
}

float MeterTable::valueForPower(float decibels) const
{
    if (!(decibels > kMinDB))
        return 0.0f;
    if (decibels >= 0.0f)
        return 1.0f;
    const int index = static_cast<int>(decibels * scaleFactor);
    return meterTable[static_cast<size_t>(std::min(index, tableSize - 1))];
}

} // namespace lc
