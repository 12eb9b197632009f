// lumacaster2-audio-host: loads the speakers and microphone loopback drivers and publishes them as
// PipeWire devices until it gets SIGTERM or SIGINT, in whatever state it is (PipeWire there or gone).

#include "audio-driver/host/DriverModule.h"
#include "audio-driver/host/HostLog.h"
#include "audio-driver/host/LoopbackEngine.h"
#include "audio-driver/host/PipeWireDevices.h"

#include <pipewire/pipewire.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Beside the host in the build folder, or in ../lib/lumacaster2 once installed.
std::string findModule(const std::string& fileName)
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return fileName;
    for (const fs::path& folder : {self.parent_path(), self.parent_path().parent_path() / "lib" / "lumacaster2"}) {
        if (fs::exists(folder / fileName))
            return (folder / fileName).string();
    }
    return (self.parent_path() / fileName).string();
}

// How long the main loop has to tidy up after a termination signal; what starts the host waits longer
// before it kills it.
constexpr std::chrono::seconds kStopGrace{3};

// Termination signals are taken by a thread of their own with sigwait(), whatever the main loop is doing
// (waiting for PipeWire, reconnecting, stuck in a call): they are blocked from the start, before any
// thread exists, so that every thread inherits the mask, and a disposition or mask inherited from whoever
// started the host does not count. The first one asks the main loop to stop; a loop that has not stopped
// after kStopGrace ends the process at once.
class StopSignals {
public:
    StopSignals()
    {
        sigemptyset(&signals_);
        for (const int signal : {SIGTERM, SIGINT}) {
            std::signal(signal, SIG_DFL);
            sigaddset(&signals_, signal);
        }
        pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    }

    // Calls `stop` on the first signal, from the watching thread.
    void watch(std::function<void()> stop)
    {
        watcher_ = std::thread([this, stop = std::move(stop)] {
            int signal = 0;
            sigwait(&signals_, &signal);
            std::unique_lock lock(mutex_);
            if (finished_)
                return;
            signalled_ = true;
            LC_HOST_INFO("[AudioHost] stopping on signal {}", signal);
            stop();
            if (!ended_.wait_for(lock, kStopGrace, [this] { return finished_; })) {
                LC_HOST_ERROR("[AudioHost] did not stop within {} s; ending at once", kStopGrace.count());
                std::_Exit(1);
            }
        });
    }

    // The main loop has ended; the watching thread ends too.
    void finished()
    {
        bool signalled = false;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            signalled = signalled_;
        }
        ended_.notify_all();
        if (!signalled)
            pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
    }

private:
    sigset_t signals_;
    std::thread watcher_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    bool signalled_ = false;
};

void usage()
{
    std::printf("usage: lumacaster2-audio-host [--speakers PATH] [--microphone PATH]\n"
                "Publishes \"Lumacaster 2 Speakers\" and \"Lumacaster 2 Microphone\" on PipeWire.\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever the host or a library makes is the user's alone, whatever umask it was started with.
    ::umask(077);
    std::string speakersPath = findModule("Lumacaster2Speakers.so");
    std::string microphonePath = findModule("Lumacaster2Microphone.so");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--speakers" && i + 1 < argc) {
            speakersPath = argv[++i];
        } else if (arg == "--microphone" && i + 1 < argc) {
            microphonePath = argv[++i];
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    StopSignals stopSignals;
    lc::audiohost::setUpLog();
    pw_init(&argc, &argv);
    int status = 1;
    {
        std::string error;
        auto speakers = lc::audiohost::DriverModule::load(speakersPath, "Lumacaster2Speakers_Create", &error);
        if (!speakers) {
            LC_HOST_ERROR("[AudioHost] cannot load the speakers driver {}: {}", speakersPath, error);
            pw_deinit();
            return 1;
        }
        auto microphone = lc::audiohost::DriverModule::load(microphonePath, "Lumacaster2Microphone_Create", &error);
        if (!microphone) {
            LC_HOST_ERROR("[AudioHost] cannot load the microphone driver {}: {}", microphonePath, error);
            pw_deinit();
            return 1;
        }
        LC_HOST_INFO("[AudioHost] loaded \"{}\" and \"{}\"", speakers->name(), microphone->name());
        lc::audiohost::LoopbackEngine engine(*speakers, *microphone);
        lc::audiohost::PipeWireDevices devices(engine, *speakers, *microphone);
        stopSignals.watch([&devices] { devices.requestStop(); });
        status = devices.run();
        stopSignals.finished();
    }
    pw_deinit();
    return status;
}
