// A camera for the tests: publishes a PipeWire Video/Source of one solid colour, as a plugged-in camera
// appears to the desktop, until it is ended (SIGTERM, SIGINT) or its standard input closes. Unplugging is
// ending it.
//
//   lumacaster2-test-camera --name "Test Camera" --node lc_test_camera --colour 20c040 [--size 1280x720] [--fps 30]
//
// It prints "published <node id>" once PipeWire lists the node, and "consumers <count>" whenever the
// number of programs reading it changes.

#include "platform/cmio/FormatDescription.h"
#include "platform/cmio/ImageBuffer.h"
#include "platform/cmio/PipeWireCameraPublisher.h"
#include "platform/cmio/SampleBuffer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> ending{false};

void endOnSignal(int) { ending = true; }

struct Arguments {
    std::string name = "Test Camera";
    std::string node = "lc_test_camera";
    unsigned colour = 0x20c040;
    int width = 1280;
    int height = 720;
    int fps = 30;
};

bool parse(int argc, char** argv, Arguments& out)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--name")
            out.name = value;
        else if (key == "--node")
            out.node = value;
        else if (key == "--colour")
            out.colour = static_cast<unsigned>(std::strtoul(value, nullptr, 16));
        else if (key == "--size" && std::sscanf(value, "%dx%d", &out.width, &out.height) == 2)
            continue;
        else if (key == "--fps")
            out.fps = std::atoi(value);
        else
            return false;
    }
    return (argc % 2) == 1 && out.width > 0 && out.height > 0 && out.fps > 0;
}

// True once standard input has reached its end (the test that started us went away).
bool inputClosed()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0)
        return false;
    char byte;
    return read(STDIN_FILENO, &byte, 1) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace lc::cmio;
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: %s --name NAME --node NODE --colour RRGGBB [--size WxH] [--fps N]\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, endOnSignal);
    std::signal(SIGINT, endOnSignal);

    auto image = ImageBuffer::allocate(arguments.width, arguments.height, pixelFormat::bgra);
    for (int y = 0; y < arguments.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image->mutableBaseAddress() + y * image->bytesPerRow());
        for (int x = 0; x < arguments.width; ++x)
            row[x] = 0xff000000u | arguments.colour; // B, G, R, A in memory
    }
    const auto frame = SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image), {});

    PipeWireCameraPublisher publisher({arguments.node, arguments.name, arguments.width, arguments.height, arguments.fps},
                                      [](const std::set<std::uint32_t>& consumers) {
                                          std::printf("consumers %zu\n", consumers.size());
                                          std::fflush(stdout);
                                      });
    publisher.start();
    bool announced = false;
    const auto interval = std::chrono::microseconds(1'000'000 / arguments.fps);
    auto next = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    while (!ending && !inputClosed()) {
        publisher.sourceFrame(frame, ++sent * 1'000'000'000ull / static_cast<unsigned>(arguments.fps));
        if (!announced && publisher.nodeId() != 0) {
            std::printf("published %u\n", publisher.nodeId());
            std::fflush(stdout);
            announced = true;
        }
        next += interval;
        std::this_thread::sleep_until(next);
    }
    publisher.stop();
    return 0;
}
