#include "PrivatePipeWire.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lc::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Start-up takes well under a second here; the limit only keeps a broken machine from hanging a test.
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kExitLimit = std::chrono::seconds(5);

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Waits for the child to end; sends SIGKILL when it has not ended within the limit.
void reap(pid_t pid)
{
    if (pid <= 0)
        return;
    const auto deadline = Clock::now() + kExitLimit;
    while (Clock::now() < deadline) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool hasExited(pid_t pid)
{
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    return done == pid || (done < 0 && errno == ECHILD);
}

std::vector<std::string> withOverrides(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line(*entry);
        const std::string key = line.substr(0, line.find('='));
        bool replaced = false;
        for (const auto& [name, value] : overrides)
            replaced = replaced || name == key;
        if (!replaced)
            env.push_back(line);
    }
    for (const auto& [name, value] : overrides)
        env.push_back(name + "=" + value);
    return env;
}

} // namespace

PrivatePipeWire::~PrivatePipeWire()
{
    stop();
}

std::string PrivatePipeWire::missingPrograms()
{
    std::string missing;
    for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon"}) {
        if (findProgram(program).empty())
            missing += std::string(missing.empty() ? "" : ", ") + program;
    }
    return missing.empty() ? std::string() : "not installed: " + missing + " (scripts/deps installs them)";
}

std::vector<std::pair<std::string, std::string>> PrivatePipeWire::clientEnvironment() const
{
    return {
        {"XDG_RUNTIME_DIR", dir_},
        {"PIPEWIRE_RUNTIME_DIR", dir_},
        {"PULSE_SERVER", pulseServer()},
        {"DBUS_SESSION_BUS_ADDRESS", busAddress()},
    };
}

std::vector<std::string> PrivatePipeWire::childEnvironment() const
{
    return withOverrides(clientEnvironment());
}

void PrivatePipeWire::applyToThisProcess() const
{
    for (const auto& [name, value] : clientEnvironment())
        setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> PrivatePipeWire::daemonEnvironment() const
{
    // The daemons keep their settings and state (default devices) inside the folder too.
    auto overrides = clientEnvironment();
    overrides.emplace_back("XDG_CONFIG_HOME", dir_ + "/config");
    overrides.emplace_back("XDG_STATE_HOME", dir_ + "/state");
    overrides.emplace_back("PULSE_RUNTIME_PATH", dir_ + "/pulse");
    return withOverrides(overrides);
}

pid_t PrivatePipeWire::spawn(const std::string& name, const std::vector<std::string>& argv,
                             const std::vector<std::string>& env)
{
    const std::string logPath = dir_ + "/" + name + ".log";
    std::vector<std::string> args = argv;
    std::vector<std::string> envCopy = env;
    auto argp = pointers(args);
    auto envp = pointers(envCopy);
    const pid_t group = group_;
    const pid_t pid = fork();
    if (pid == 0) {
        // One process group for everything, so that stop() can end it all at once; a test program
        // that crashes takes its PipeWire with it.
        setpgid(0, group);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int null = open("/dev/null", O_RDONLY);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, group); // also from here, so that the group exists before the next spawn
        if (group_ == 0)
            group_ = pid;
    }
    return pid;
}

std::string PrivatePipeWire::logTail(const std::string& name) const
{
    std::ifstream in(dir_ + "/" + name + ".log");
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    if (text.size() > 2000)
        text = text.substr(text.size() - 2000);
    return text.empty() ? std::string() : "\n--- " + name + " said:\n" + text;
}

bool PrivatePipeWire::waitForSocket(const std::string& path, pid_t owner, const std::string& name,
                                    std::string* error)
{
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return true;
        if (hasExited(owner)) {
            if (error)
                *error = name + " ended before it made " + path + logTail(name);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (error)
        *error = name + " made no " + path + " in time" + logTail(name);
    return false;
}

bool PrivatePipeWire::start(std::string* error)
{
    if (!dir_.empty())
        return true;
    const std::string missing = missingPrograms();
    if (!missing.empty()) {
        if (error)
            *error = missing;
        return false;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lc-pipewire-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        if (error)
            *error = "cannot make a runtime folder: " + std::string(std::strerror(errno));
        return false;
    }
    dir_ = pattern;
    chmod(dir_.c_str(), 0700);
    fs::create_directories(dir_ + "/config/wireplumber/bluetooth.lua.d");
    fs::create_directories(dir_ + "/state");
    // WirePlumber's Bluetooth seat tracking needs logind's folders in /run; without them (a private
    // /run, a container) WirePlumber loses its connection and nothing gets linked. Tests have no
    // Bluetooth, so they do without it.
    std::ofstream(dir_ + "/config/wireplumber/bluetooth.lua.d/60-private-instance.lua")
        << "bluez_monitor.properties[\"with-logind\"] = false\n";
    if (graphRate_ != 0) {
        fs::create_directories(dir_ + "/config/pipewire/pipewire.conf.d");
        std::ofstream(dir_ + "/config/pipewire/pipewire.conf.d/60-graph-rate.conf")
            << "context.properties = {\n    default.clock.rate = " << graphRate_
            << "\n    default.clock.allowed-rates = [ " << graphRate_ << " ]\n}\n";
    }

    busPid_ = spawn("dbus-daemon",
                    {findProgram("dbus-daemon"), "--session", "--nofork", "--nopidfile", "--nosyslog",
                     "--address=" + busAddress()},
                    daemonEnvironment());
    if (busPid_ <= 0 || !waitForSocket(dir_ + "/bus", busPid_, "dbus-daemon", error)) {
        stop();
        return false;
    }
    if (!startAudioServer(error)) {
        stop();
        return false;
    }
    return true;
}

bool PrivatePipeWire::startAudioServer(std::string* error)
{
    // Left over from an instance that was killed; the new one must make its own.
    for (const char* stale : {"pipewire-0", "pipewire-0.lock", "pulse/native", "pulse/pid"})
        fs::remove(dir_ + "/" + stale);

    const auto env = daemonEnvironment();
    pipewirePid_ = spawn("pipewire", {findProgram("pipewire")}, env);
    if (pipewirePid_ <= 0 || !waitForSocket(dir_ + "/pipewire-0", pipewirePid_, "pipewire", error))
        return false;
    // WirePlumber links streams to devices; pipewire-pulse serves the libpulse clients. Never ask
    // pipewire-pulse anything before its socket exists: a client would make the folder first.
    wireplumberPid_ = spawn("wireplumber", {findProgram("wireplumber")}, env);
    pulsePid_ = spawn("pipewire-pulse", {findProgram("pipewire-pulse")}, env);
    if (wireplumberPid_ <= 0 || pulsePid_ <= 0)
        return false;
    return waitForSocket(dir_ + "/pulse/native", pulsePid_, "pipewire-pulse", error) && waitForSessionManager(error);
}

bool PrivatePipeWire::waitForSessionManager(std::string* error)
{
    // Defaults live in WirePlumber's "default" metadata: until it exists, `pactl set-default-source` answers
    // "Not supported" and nothing is linked by default. A loaded machine can take seconds to get there.
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        std::string metadata;
        if (run({"pw-cli", "ls", "Metadata"}, &metadata) == 0 && metadata.find("metadata.name = \"default\"") != std::string::npos)
            return true;
        if (hasExited(wireplumberPid_)) {
            if (error)
                *error = "wireplumber ended before it made its metadata" + logTail("wireplumber");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error)
        *error = "wireplumber made no default metadata in time" + logTail("wireplumber");
    return false;
}

void PrivatePipeWire::stopAudioServer()
{
    for (pid_t* pid : {&pulsePid_, &wireplumberPid_, &pipewirePid_}) {
        if (*pid > 0) {
            kill(*pid, SIGTERM);
            reap(*pid);
            *pid = 0;
        }
    }
}

bool PrivatePipeWire::restart(std::string* error)
{
    if (dir_.empty())
        return start(error);
    stopAudioServer();
    return startAudioServer(error);
}

namespace {

// Processes other than this one whose environment names the instance in `dir`: what the tests' programs
// started on it and left behind, such as an audio host the application started for the session.
std::vector<pid_t> clientsOf(const std::string& dir)
{
    const std::string entry = "PIPEWIRE_RUNTIME_DIR=" + dir;
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid())
            continue;
        std::ifstream environment(process.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environment, variable, '\0');) {
            if (variable == entry) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// Whether `pid` still runs: a process that ended but was not reaped yet counts as ended.
bool runs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'Z';
}

} // namespace

void PrivatePipeWire::stop()
{
    // The session ends: what ran on it ends with it, as at a logout, so no test leaves a program behind.
    if (!dir_.empty()) {
        std::vector<pid_t> clients = clientsOf(dir_);
        for (pid_t pid : clients)
            kill(pid, SIGTERM);
        const auto limit = Clock::now() + kExitLimit;
        while (!clients.empty() && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::erase_if(clients, [](pid_t pid) { return !runs(pid); });
        }
        for (pid_t pid : clients)
            kill(pid, SIGKILL);
    }
    if (group_ > 0)
        kill(-group_, SIGTERM);
    for (pid_t* pid : {&pulsePid_, &wireplumberPid_, &pipewirePid_, &busPid_}) {
        reap(*pid);
        *pid = 0;
    }
    if (group_ > 0)
        kill(-group_, SIGKILL); // anything the daemons started themselves
    group_ = 0;
    if (!dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        dir_.clear();
    }
}

bool PrivatePipeWire::hasDevices(const std::string& sink, const std::string& source) const
{
    std::string sinks;
    std::string sources;
    run({"pactl", "list", "short", "sinks"}, &sinks);
    run({"pactl", "list", "short", "sources"}, &sources);
    return sinks.find(sink) != std::string::npos && sources.find(source) != std::string::npos;
}

int PrivatePipeWire::run(const std::vector<std::string>& argv, std::string* output) const
{
    if (argv.empty())
        return -1;
    std::vector<std::string> args = argv;
    if (args[0].find('/') == std::string::npos)
        args[0] = findProgram(args[0]);
    std::vector<std::string> env = childEnvironment();
    auto argp = pointers(args);
    auto envp = pointers(env);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    if (output)
        *output = text;
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace lc::test
