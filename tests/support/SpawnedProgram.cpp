#include "SpawnedProgram.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lc::test {

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environment;
    std::vector<char*> argp;
    std::vector<char*> envp;
    for (auto& argument : arguments)
        argp.push_back(argument.data());
    argp.push_back(nullptr);
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        // Its own process group, so that the test's terminal signals do not reach it; and it ends with the
        // test, even when the test itself is killed.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    outFd_ = pipeFds[0];
    fcntl(outFd_, F_SETFL, O_NONBLOCK);
}

SpawnedProgram::~SpawnedProgram()
{
    if (pid_ > 0 && !hasEnded()) {
        kill(pid_, SIGKILL);
        waitForEnd(5000);
    }
    if (outFd_ >= 0)
        close(outFd_);
}

bool SpawnedProgram::hasEnded(int* exitCode)
{
    if (!ended_ && pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    if (ended_ && exitCode)
        *exitCode = status_;
    return ended_;
}

bool SpawnedProgram::waitForEnd(int limitMs, int* exitCode)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!hasEnded(exitCode)) {
        readAvailable();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    readAvailable();
    return true;
}

void SpawnedProgram::signal(int signalNumber)
{
    if (pid_ > 0 && !hasEnded())
        kill(pid_, signalNumber);
}

void SpawnedProgram::readAvailable()
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(outFd_, chunk, sizeof chunk);
        if (got <= 0)
            return;
        buffer_.append(chunk, static_cast<std::size_t>(got));
        all_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool SpawnedProgram::waitForLine(const std::string& line, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        readAvailable();
        for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
            const std::string found = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (found == line)
                return true;
        }
        if (hasEnded() || std::chrono::steady_clock::now() > deadline)
            return false;
        pollfd readable{outFd_, POLLIN, 0};
        poll(&readable, 1, 10);
    }
}

std::string SpawnedProgram::output()
{
    readAvailable();
    return all_;
}

} // namespace lc::test
