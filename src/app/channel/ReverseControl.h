#pragma once

// Whether the user has handed control of this computer to the board: only then may the board press keys
// here. A window that owns such a session (a screen cast with reverse touch, the board view) holds a
// ReverseControlSession for as long as the session runs; nothing else makes one. The flag is true while
// at least one session exists, so two windows cannot clear each other's. Main thread.

namespace lc {

class ReverseControlSession {
public:
    ReverseControlSession();
    ~ReverseControlSession();
    ReverseControlSession(const ReverseControlSession&) = delete;
    ReverseControlSession& operator=(const ReverseControlSession&) = delete;
};

bool isReverseControlActive();

} // namespace lc
