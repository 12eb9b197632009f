#pragma once

// Acting as another user towards a local socket: a forked child that switches to another uid connects,
// says hello and reports what came back. Needs root.

#include <sys/types.h>

#include <string>

namespace lc::test {

enum class ForeignHello {
    answered,         // the server replied
    refused,          // connected, then closed without a reply
    cannotConnect,    // connect() failed (the socket's file mode, usually)
    cannotBecomeUser, // not root, or the switch failed
};

const char* describe(ForeignHello outcome);

// `keepFileAccess`: the child keeps the right to open files it does not own, so that it reaches the socket
// whatever its mode and only the server's own check can refuse it.
ForeignHello helloFromAnotherUser(const std::string& socketPath, const std::string& hello, uid_t uid, bool keepFileAccess);

} // namespace lc::test
