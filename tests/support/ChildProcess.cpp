#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lc::test {

namespace {

// Only for a child that never reports: the states waited for come within a second or two here.
constexpr auto kLineLimit = std::chrono::seconds(30);
constexpr auto kExitLimit = std::chrono::seconds(15);

} // namespace

ChildProcess::~ChildProcess()
{
    if (running())
        stop(SIGKILL);
    if (reader_.joinable())
        reader_.join();
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    int fds[2];
    if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::vector<std::string> args = argv;
    std::vector<std::string> envCopy = env;
    std::vector<char*> argp;
    std::vector<char*> envp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A test that crashes takes its children with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return false;
    }
    reader_ = std::thread([this, fd = fds[0]] { readLines(fd); });
    return true;
}

void ChildProcess::readLines(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(mutex_);
        if (n <= 0) {
            if (!partial_.empty())
                lines_.push_back(partial_);
            closed_ = true;
            changed_.notify_all();
            break;
        }
        partial_.append(buffer, size_t(n));
        size_t newline;
        while ((newline = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, newline));
            partial_.erase(0, newline + 1);
        }
        changed_.notify_all();
    }
    close(fd);
}

size_t ChildProcess::count(const std::string& text) const
{
    std::lock_guard lock(mutex_);
    size_t found = 0;
    for (const std::string& line : lines_)
        found += line.find(text) != std::string::npos ? 1 : 0;
    return found;
}

bool ChildProcess::waitForLine(const std::string& text, size_t occurrences)
{
    std::unique_lock lock(mutex_);
    auto seen = [&] {
        size_t found = 0;
        for (const std::string& line : lines_)
            found += line.find(text) != std::string::npos ? 1 : 0;
        return found >= occurrences;
    };
    changed_.wait_for(lock, kLineLimit, [&] { return seen() || closed_; });
    return seen();
}

std::string ChildProcess::output() const
{
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& line : lines_)
        all += line + "\n";
    return all + partial_;
}

bool ChildProcess::running() const
{
    return pid_ > 0; // not reaped yet
}

int ChildProcess::reap(bool block)
{
    if (pid_ <= 0)
        return status_;
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    if (done != pid_)
        return -2;
    pid_ = -1;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_;
}

int ChildProcess::wait()
{
    const auto deadline = std::chrono::steady_clock::now() + kExitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const int status = reap(false);
        if (status != -2)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    reap(true);
    return -1;
}

int ChildProcess::stop(int signal)
{
    if (pid_ <= 0)
        return status_;
    kill(pid_, signal);
    const int status = wait();
    if (reader_.joinable())
        reader_.join();
    return status;
}

} // namespace lc::test
