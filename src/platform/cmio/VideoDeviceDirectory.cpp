#include "platform/cmio/VideoDeviceDirectory.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lc::cmio {
namespace {

class LinuxVideoDevice final : public VideoOutputDevice {
public:
    LinuxVideoDevice(int fd, std::string card, std::string driver)
        : fd_(fd), card_(std::move(card)), driver_(std::move(driver))
    {
    }
    ~LinuxVideoDevice() override { close(fd_); }

    std::string cardName() const override { return card_; }
    std::string driverName() const override { return driver_; }

    bool setOutputFormat(int width, int height, std::uint32_t pixelFormat, int bytesPerLine, std::size_t imageSize,
        int framesPerSecond) override
    {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        format.fmt.pix.width = static_cast<std::uint32_t>(width);
        format.fmt.pix.height = static_cast<std::uint32_t>(height);
        format.fmt.pix.pixelformat = pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        format.fmt.pix.bytesperline = static_cast<std::uint32_t>(bytesPerLine);
        format.fmt.pix.sizeimage = static_cast<std::uint32_t>(imageSize);
        format.fmt.pix.colorspace = V4L2_COLORSPACE_REC709;
        if (ioctl(fd_, VIDIOC_S_FMT, &format) != 0)
            return false;
        v4l2_streamparm rate{};
        rate.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        rate.parm.output.timeperframe.numerator = 1;
        rate.parm.output.timeperframe.denominator = static_cast<std::uint32_t>(framesPerSecond);
        ioctl(fd_, VIDIOC_S_PARM, &rate); // readers fall back to their own rate without it
        return true;
    }

    bool write(const std::uint8_t* data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

private:
    int fd_;
    std::string card_;
    std::string driver_;
};

} // namespace

std::vector<std::string> LinuxVideoDevices::nodes()
{
    std::vector<std::string> paths;
    for (const QString& name : QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System))
        paths.push_back(QStringLiteral("/dev/%1").arg(name).toStdString());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::unique_ptr<VideoOutputDevice> LinuxVideoDevices::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    v4l2_capability capability{};
    if (ioctl(fd, VIDIOC_QUERYCAP, &capability) != 0) {
        close(fd);
        return nullptr;
    }
    auto text = [](const std::uint8_t* bytes, std::size_t size) {
        return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
    };
    return std::make_unique<LinuxVideoDevice>(fd, text(capability.card, sizeof capability.card),
        text(capability.driver, sizeof capability.driver));
}

} // namespace lc::cmio
