#pragma once

// While one lives, what its thread logs is written whole, never folded into a count: for a dump that a
// user sends for support (the network test's results), whose lines come from one log statement.

namespace lc {

class UnfoldedLogLines {
public:
    UnfoldedLogLines();
    ~UnfoldedLogLines();
    UnfoldedLogLines(const UnfoldedLogLines&) = delete;
    UnfoldedLogLines& operator=(const UnfoldedLogLines&) = delete;

    static bool active() noexcept;
};

} // namespace lc
