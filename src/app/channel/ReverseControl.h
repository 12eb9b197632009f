#pragma once

// Whether the user has handed control of this computer to the board (reverse touch while casting).
// Only then may the board press keys here. Set by the casting windows on the main queue.

#include <atomic>

namespace lc {

inline std::atomic<bool> isReverseControlActive{false};

} // namespace lc
