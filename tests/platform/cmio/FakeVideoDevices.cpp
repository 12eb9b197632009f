#include "FakeVideoDevices.h"

namespace lc::test {
namespace {

class FakeDevice final : public cmio::VideoOutputDevice {
public:
    FakeDevice(std::shared_ptr<FakeVideoDevices::State> state, FakeVideoDevices::Node node)
        : state_(std::move(state)), node_(std::move(node))
    {
    }
    std::string cardName() const override { return node_.card; }
    std::string driverName() const override { return node_.driver; }
    bool setOutputFormat(int width, int height, std::uint32_t pixelFormat, int bytesPerLine, std::size_t imageSize,
        int framesPerSecond) override
    {
        std::lock_guard lock(state_->mutex);
        state_->formats[node_.path] = {width, height, pixelFormat, bytesPerLine, imageSize, framesPerSecond};
        return true;
    }
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        std::lock_guard lock(state_->mutex);
        if (state_->failWrites)
            return false;
        state_->written[node_.path].emplace_back(data, data + size);
        return true;
    }

private:
    std::shared_ptr<FakeVideoDevices::State> state_;
    FakeVideoDevices::Node node_;
};

} // namespace

std::vector<std::string> FakeVideoDevices::nodes()
{
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> paths;
    for (const auto& node : state_->nodes)
        paths.push_back(node.path);
    return paths;
}

std::unique_ptr<cmio::VideoOutputDevice> FakeVideoDevices::open(const std::string& path)
{
    std::lock_guard lock(state_->mutex);
    for (const auto& node : state_->nodes)
        if (node.path == path)
            return std::make_unique<FakeDevice>(state_, node);
    return nullptr;
}

} // namespace lc::test
