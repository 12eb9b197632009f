#pragma once

// The program's console output. On a terminal every line goes out at once, in colour; into a pipe or a
// file (a desktop session's journal, a test harness) lines are gathered and written in large pieces: when
// the piece is full, when the logger flushes (a warning or worse, the periodic flush) and whenever the main
// thread is about to wait for events, so nothing the program has said stays behind while it is idle.

#include <spdlog/sinks/sink.h>

#include <memory>

namespace lc {

class ConsoleSink {
public:
    // Bytes gathered before a write when the console is not a terminal.
    static constexpr std::size_t kPieceBytes = 64 * 1024;

    // A sink on standard error as described above.
    static spdlog::sink_ptr make();
};

} // namespace lc
