#pragma once

// A private PipeWire for one test program: its own 0700 runtime folder, session bus, pipewire,
// wireplumber and pipewire-pulse, so that tests never see or touch the desktop's audio graph.
// Plain C++ and POSIX, so that programs without Qt can use it too.

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace lc::test {

class PrivatePipeWire {
public:
    PrivatePipeWire() = default;
    ~PrivatePipeWire();
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Empty when every program needed is installed, else why not (for GTEST_SKIP).
    static std::string missingPrograms();

    // Before start(): the graph runs at `rate` frames a second only (0: PipeWire's default, 48 kHz).
    void setGraphRate(unsigned rate) { graphRate_ = rate; }

    // Makes the folder and starts the bus, then pipewire, wireplumber and pipewire-pulse; returns once
    // both sockets exist. On failure everything started is ended and `error` says why.
    bool start(std::string* error = nullptr);
    // Ends every process it started (their process group) and removes the folder.
    void stop();
    // Ends pipewire, wireplumber and pipewire-pulse and starts them again in the same folder, as a
    // desktop session does when the audio server restarts. The bus stays.
    bool restart(std::string* error = nullptr);
    // Ends pipewire, wireplumber and pipewire-pulse only (the bus and folder stay).
    void stopAudioServer();

    bool isRunning() const { return pipewirePid_ > 0; }
    const std::string& runtimeDir() const { return dir_; }
    std::string pulseServer() const { return "unix:" + dir_ + "/pulse/native"; }
    std::string busAddress() const { return "unix:path=" + dir_ + "/bus"; }

    // What a client (a child or this process) needs to reach this instance:
    // XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR, PULSE_SERVER, DBUS_SESSION_BUS_ADDRESS.
    std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
    // The current environment of this process with clientEnvironment() laid over it, for execve.
    std::vector<std::string> childEnvironment() const;
    // Sets clientEnvironment() in this process.
    void applyToThisProcess() const;

    // Runs a program with childEnvironment() and waits for it; returns its exit status (-1 when it
    // could not run or was killed) and, when asked, what it printed on stdout and stderr.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // Whether the sound server lists a sink and a source of these names (as `pactl list short` prints them):
    // the program's virtual audio devices, say.
    bool hasDevices(const std::string& sink, const std::string& source) const;

    // The last lines one of the daemons ("pipewire", "wireplumber", ...) wrote, for a failure message.
    std::string logTail(const std::string& name) const;

private:
    pid_t spawn(const std::string& name, const std::vector<std::string>& argv,
                const std::vector<std::string>& env);
    bool startAudioServer(std::string* error);
    bool waitForSocket(const std::string& path, pid_t owner, const std::string& name, std::string* error);
    bool waitForSessionManager(std::string* error);
    std::vector<std::string> daemonEnvironment() const;

    std::string dir_;
    pid_t group_ = 0;
    pid_t busPid_ = 0;
    pid_t pipewirePid_ = 0;
    pid_t wireplumberPid_ = 0;
    pid_t pulsePid_ = 0;
    unsigned graphRate_ = 0;
};

} // namespace lc::test

// In a GoogleTest body or SetUp: skips the test when PipeWire is not installed, fails it when the
// instance does not start.
#define LC_START_PRIVATE_PIPEWIRE(instance)                                                        \
    do {                                                                                           \
        const std::string lcMissing = ::lc::test::PrivatePipeWire::missingPrograms();              \
        if (!lcMissing.empty())                                                                    \
            GTEST_SKIP() << lcMissing;                                                             \
        std::string lcError;                                                                       \
        ASSERT_TRUE((instance).start(&lcError)) << lcError;                                        \
    } while (false)
