#pragma once

// A program a test starts in an environment of its choice, whose output it can read line by line, and
// which it can signal and wait for.

#include <sys/types.h>

#include <string>
#include <vector>

namespace lc::test {

class SpawnedProgram {
public:
    SpawnedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    // Kills the program if it still runs.
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool isStarted() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True once it has ended; `exitCode` is its status, or -1 when a signal ended it.
    bool hasEnded(int* exitCode = nullptr);
    // Waits for the end for at most `limitMs`; false when it still runs.
    bool waitForEnd(int limitMs, int* exitCode = nullptr);
    void signal(int signalNumber);
    // Waits (at most `limitMs`) for a line on its standard output that equals `line`.
    bool waitForLine(const std::string& line, int limitMs);
    // What it wrote on its standard error and output so far (for failure messages).
    std::string output();

private:
    void readAvailable();

    pid_t pid_ = -1;
    int outFd_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::string buffer_;
    std::string all_;
};

} // namespace lc::test
