#pragma once

// A stand-in for /dev/video*: nodes with card names, recording the format set on them and what is written.

#include "platform/cmio/VideoDeviceDirectory.h"

#include <map>
#include <memory>
#include <mutex>

namespace lc::test {

class FakeVideoDevices final : public cmio::VideoDeviceDirectory {
public:
    struct Node {
        std::string path;
        std::string card;
        std::string driver = "v4l2 loopback";
    };
    struct Format {
        int width = 0, height = 0;
        std::uint32_t pixelFormat = 0;
        int bytesPerLine = 0;
        std::size_t imageSize = 0;
        int framesPerSecond = 0;
    };
    // Shared with the test after the directory itself has been handed to the writer.
    struct State {
        std::mutex mutex;
        std::vector<Node> nodes;
        std::map<std::string, Format> formats;
        std::map<std::string, std::vector<std::vector<std::uint8_t>>> written;
        bool failWrites = false;
    };

    explicit FakeVideoDevices(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::vector<std::string> nodes() override;
    std::unique_ptr<cmio::VideoOutputDevice> open(const std::string& path) override;

private:
    std::shared_ptr<State> state_;
};

} // namespace lc::test
