#include "platform/cmio/MediaTime.h"

namespace lc::cmio {

std::optional<std::uint64_t> MediaTime::nanoseconds() const
{
    if (!valid || timescale <= 0 || value < 0)
        return std::nullopt;
    const auto ns = static_cast<unsigned __int128>(value) * 1'000'000'000u / static_cast<unsigned>(timescale);
    if (ns > UINT64_MAX)
        return std::nullopt;
    return static_cast<std::uint64_t>(ns);
}

} // namespace lc::cmio
