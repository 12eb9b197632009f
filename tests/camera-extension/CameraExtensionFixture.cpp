#include "CameraExtensionFixture.h"

#include <QPainter>

namespace lc::test {

using namespace cmio;

QImage twoColourImage(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(0, 0, 255));
    return picture;
}

QColor pixelAt(const ImageBuffer& buffer, int x, int y)
{
    const std::uint8_t* pixel = buffer.baseAddress() + static_cast<std::size_t>(y) * buffer.bytesPerRow() + x * 4;
    return QColor(pixel[2], pixel[1], pixel[0], pixel[3]);
}

SampleBufferRef applicationFrame(MediaTime presentation, int width, int height, FourCharCode format, std::uint8_t level)
{
    auto image = ImageBuffer::allocate(width, height, format);
    for (int plane = 0; plane < image->planeCount(); ++plane)
        std::fill_n(image->mutableBaseAddress(plane),
            static_cast<std::size_t>(image->bytesPerRow(plane)) * image->plane(plane).height, level);
    return SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image),
        SampleTiming{MediaTime::invalid(), presentation, MediaTime::invalid()});
}

void CameraExtension::start(std::optional<QImage> picture, ExtensionProvider::DeviceAdmission admission)
{
    stop();
    image = std::move(picture);
    provider = std::make_unique<VexaCameraProviderSource>(nullptr, std::move(admission),
        [this](const QString& name) -> std::optional<QImage> {
            EXPECT_EQ(name, "byom_instruction_guide");
            return image;
        },
        clock);
    framework = std::make_unique<ExtensionFramework>(clock);
    framework->startService(provider->provider);
}

void CameraExtension::stop()
{
    outputs.clear();
    framework.reset();
    provider.reset();
}

std::unique_ptr<InProcessCameraSystem> CameraExtension::connect(const std::string& name)
{
    auto client = std::make_unique<InProcessCameraSystem>(*framework, name);
    EXPECT_TRUE(client->isConnected());
    return client;
}

CameraExtension::Camera CameraExtension::findCamera(CameraSystem& client)
{
    Camera camera;
    for (const auto device : client.devices())
        if (client.deviceName(device) == "Lumacaster 2 Camera")
            camera.device = device;
    EXPECT_NE(camera.device, 0u);
    const auto streams = client.streams(camera.device);
    EXPECT_EQ(streams.size(), 2u);
    if (streams.size() == 2) {
        camera.source = streams[0];
        camera.sink = streams[1];
    }
    return camera;
}

namespace {
const PropertyAddress clientCountAddress{makeFourCharCode("just"), propertyScope::global, 0};
}

std::string CameraExtension::readClientCount(CameraSystem& client, const Camera& camera)
{
    PropertyValue value;
    EXPECT_EQ(client.getProperty(camera.source, clientCountAddress, &value), CameraStatus::ok);
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string("(not a string)");
}

void CameraExtension::writeClientCount(CameraSystem& client, const Camera& camera, const PropertyValue& value)
{
    EXPECT_TRUE(client.isPropertySettable(camera.source, clientCountAddress));
    EXPECT_EQ(client.setProperty(camera.source, clientCountAddress, value), CameraStatus::ok);
}

std::shared_ptr<RecordingOutput> CameraExtension::recordSource(bool keepBuffers)
{
    auto output = std::make_shared<RecordingOutput>();
    output->keepBuffers(keepBuffers);
    Camera camera;
    for (const auto& device : framework->devices())
        if (device.name == "Lumacaster 2 Camera")
            camera.source = device.streams.at(0).id;
    framework->addSourceOutput(camera.source, output);
    outputs.push_back(output);
    return output;
}

} // namespace lc::test
