// lumacaster2-audio-host: loads the speakers and microphone loopback drivers and publishes them as
// PipeWire devices until it gets SIGTERM or SIGINT.

#include "audio-driver/host/DriverModule.h"
#include "audio-driver/host/HostLog.h"
#include "audio-driver/host/LoopbackEngine.h"
#include "audio-driver/host/PipeWireDevices.h"

#include <pipewire/pipewire.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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
        status = devices.run();
    }
    pw_deinit();
    return status;
}
