#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the orderly way (a session logout sends SIGTERM): the handler
// runs on the main thread, where it can quit the event loop so that the termination sequence runs.

#include <functional>

namespace lc {

class TerminationSignals {
public:
    // Installs the handlers once; later calls replace `onSignal`. Main thread only.
    static void install(std::function<void(int signalNumber)> onSignal);
};

} // namespace lc
