#pragma once

// The video device nodes of the system (/dev/video*), as the loopback output needs them: find a node by its
// card name, set the output format, write frames. LinuxVideoDevices is the real one; tests use a double.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lc::cmio {

class VideoOutputDevice {
public:
    virtual ~VideoOutputDevice() = default;
    // What the driver reports: the card name (a loopback device's label) and the driver's name.
    virtual std::string cardName() const = 0;
    virtual std::string driverName() const = 0;
    // The format frames are written in; `pixelFormat` is a V4L2 four-character code.
    virtual bool setOutputFormat(int width, int height, std::uint32_t pixelFormat, int bytesPerLine,
        std::size_t imageSize, int framesPerSecond) = 0;
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
};

class VideoDeviceDirectory {
public:
    virtual ~VideoDeviceDirectory() = default;
    // Paths of the video nodes, in order.
    virtual std::vector<std::string> nodes() = 0;
    // Nothing when the node cannot be opened or is not a video device.
    virtual std::unique_ptr<VideoOutputDevice> open(const std::string& path) = 0;
};

class LinuxVideoDevices final : public VideoDeviceDirectory {
public:
    std::vector<std::string> nodes() override;
    std::unique_ptr<VideoOutputDevice> open(const std::string& path) override;
};

} // namespace lc::cmio
