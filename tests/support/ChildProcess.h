#pragma once

// A child program whose standard output and error the test reads line by line, so that it can wait
// for the states the child reports.

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace lc::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    // Waits until `text` has appeared in `occurrences` lines; false when the child ended or a
    // generous limit passed first.
    bool waitForLine(const std::string& text, size_t occurrences = 1);
    size_t count(const std::string& text) const;
    std::string output() const;
    // Sends `signal` and waits for the child to end; its exit status, or -1 when a signal ended it.
    int stop(int signal);
    // Waits for the child to end on its own.
    int wait();
    bool running() const;
    pid_t pid() const { return pid_; }

private:
    void readLines(int fd);
    int reap(bool block);

    pid_t pid_ = -1;
    int status_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;
    bool closed_ = false;
};

} // namespace lc::test
