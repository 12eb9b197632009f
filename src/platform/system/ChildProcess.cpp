#include "platform/system/ChildProcess.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace lc {
namespace {

using SteadyClock = std::chrono::steady_clock;

class Pipe {
public:
    Pipe() { ok_ = ::pipe2(fds_, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return ok_; }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeRead() { closeFd(fds_[0]); }
    void closeWrite() { closeFd(fds_[1]); }

private:
    static void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

int millisecondsUntil(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// Reads what `fd` offers into `output`; false once the other end is closed everywhere.
bool drain(int fd, QByteArray& output)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<qsizetype>(got));
            if (static_cast<size_t>(got) < sizeof buffer)
                return true;
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

} // namespace

ChildProcessResult ChildProcess::run(const QString& program, const QStringList& arguments,
                                     std::optional<Duration> timeLimit)
{
    ChildProcessResult result;
    Pipe output;
    if (!output.ok()) {
        result.launchError = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }

    std::vector<std::string> words;
    words.push_back(program.toStdString());
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd(), STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that the time limit ends whatever the child started as well.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child starts with the default signal mask and dispositions, whatever this thread blocks.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    output.closeWrite();
    if (spawned != 0) {
        result.launchError = QString::fromLocal8Bit(std::strerror(spawned));
        return result;
    }
    result.launched = true;

    ::fcntl(output.readEnd(), F_SETFL, O_NONBLOCK);
    const SteadyClock::time_point start = SteadyClock::now();
    std::optional<SteadyClock::time_point> deadline;
    if (timeLimit)
        deadline = start + *timeLimit;
    bool killed = false;
    bool open = true;
    while (open) {
        pollfd entry{output.readEnd(), POLLIN, 0};
        const int wait = deadline ? millisecondsUntil(*deadline) : -1;
        const int ready = ::poll(&entry, 1, wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
            open = drain(output.readEnd(), result.output);
        if (!open || !deadline || SteadyClock::now() < *deadline)
            continue;
        if (!result.timedOut) {
            result.timedOut = true;
            ::kill(-pid, SIGTERM);
            deadline = SteadyClock::now() + kTerminateGrace;
        } else if (!killed) {
            killed = true;
            ::kill(-pid, SIGKILL);
            deadline = SteadyClock::now() + kTerminateGrace;
        } else {
            // Something outside the group still holds the output open: stop reading.
            LC_LOG_WARN("[ChildProcess] output of {} stays open after the group was killed", program);
            break;
        }
    }
    output.closeRead();

    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.exitSignal = WTERMSIG(status);
    }
    return result;
}

} // namespace lc
