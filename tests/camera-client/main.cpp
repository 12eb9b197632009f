// A client of the camera extension in a process of its own, for tests that kill it: it connects over the
// camera socket, starts the sink and sends solid-colour 1080p frames. After `count` frames it sends one
// more, says "holding" and waits to be killed with that frame still at the provider.
//
//     lumacaster2-camera-test-client <socket> <count> <blue> <green> <red>

#include "platform/cmio/HostClock.h"
#include "platform/cmio/ImageBufferPool.h"
#include "platform/cmio/SocketCameraSystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

using namespace lc::cmio;

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <socket> <count> <blue> <green> <red>\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const std::uint8_t pixel[4]{static_cast<std::uint8_t>(std::atoi(argv[3])), static_cast<std::uint8_t>(std::atoi(argv[4])),
        static_cast<std::uint8_t>(std::atoi(argv[5])), 255};

    SocketCameraSystem camera(QString::fromLocal8Bit(argv[1]));
    CameraObjectId device = 0;
    for (const auto id : camera.devices())
        if (camera.deviceName(id) == "Lumacaster 2 Camera")
            device = id;
    const auto streams = camera.streams(device);
    if (streams.size() != 2)
        return 3;
    const auto queue = camera.copyBufferQueue(streams[1]);
    if (!queue || camera.startStream(device, streams[1]) != CameraStatus::ok)
        return 4;

    ImageBufferPool pool(1920, 1080, pixelFormat::bgra);
    for (int sent = 0; sent <= count; ++sent) {
        while (queue->count() >= queue->capacity()) {
            if (queue->isClosed())
                return 5;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto buffer = pool.createBuffer().buffer;
        for (int y = 0; y < buffer->height(); ++y) {
            std::uint8_t* row = buffer->mutableBaseAddress() + static_cast<std::size_t>(y) * buffer->bytesPerRow();
            for (int x = 0; x < buffer->width(); ++x)
                std::memcpy(row + x * 4, pixel, 4);
        }
        const auto frame = SampleBuffer::makeReady(buffer, VideoFormatDescription::forImageBuffer(*buffer),
            {MediaTime::invalid(), HostClock::shared().now(), MediaTime::invalid()});
        if (!queue->enqueue(frame))
            return 6;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    pause();
    return 0;
}
