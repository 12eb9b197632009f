#pragma once

// The X server going away under the program (the session ends, the server is killed). The toolkit ends
// the process at once when it finds its connection broken, from inside its event loop: the program's
// own end (a cast says "bye" to the board, the channel closes) would never run, and the threads still
// at work would meet the static objects being destroyed. The toolkit says it first, in a warning; this
// takes that moment for the program's own end instead. Main thread.

#include <functional>

namespace lc {

class DisplayLoss {
public:
    // `endRun` runs when the toolkit finds its display gone. It must end the process itself: when it
    // returns, the toolkit ends it as it would have. Installs once; later calls replace `endRun`.
    static void install(std::function<void()> endRun);
    // Whether the toolkit's display went away (once `endRun` was called).
    static bool happened();
};

} // namespace lc
