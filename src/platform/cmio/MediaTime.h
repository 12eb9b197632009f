#pragma once

// A time as a rational number of seconds (value / timescale) that can also be invalid, as frame
// durations and presentation times are passed around. Host times are nanoseconds of CLOCK_MONOTONIC.

#include <cstdint>
#include <optional>

namespace lc::cmio {

struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    bool valid = false;

    static MediaTime invalid() { return {}; }
    static MediaTime make(std::int64_t value, std::int32_t timescale) { return {value, timescale, timescale > 0}; }
    static MediaTime fromNanoseconds(std::uint64_t ns)
    {
        return make(static_cast<std::int64_t>(ns), 1'000'000'000);
    }

    // Whole nanoseconds, for a valid time that is not negative and fits in 64 bits.
    std::optional<std::uint64_t> nanoseconds() const;

    bool operator==(const MediaTime&) const = default;
};

} // namespace lc::cmio
