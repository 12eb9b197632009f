#pragma once

// Memory the program has freed, handed back to the system. The allocator keeps the pages of freed blocks
// for later use as long as a block still in use lies above them; after a page of the main window is
// replaced, most of the old page's memory would so stay with the program for as long as it runs.

#include <chrono>

namespace lc::FreedMemory {

// How long the program must have been quiet before the freed pages go back.
inline constexpr std::chrono::milliseconds kSettleTime{3000};

// Hands the free pages back once kSettleTime has passed without another call (a page that has just shown
// is still laying itself out and loading). Main thread only; needs a QCoreApplication.
void giveBackSoon();
// The same after `quiet` instead: for memory kept on purpose a while for its next use. A later call of
// either starts the wait again with its own time.
void giveBackAfter(std::chrono::milliseconds quiet);

} // namespace lc::FreedMemory
