// What a client sees of the provider: the two devices, their properties and streams, and how start-up
// copes with a refused device.

#include "CameraExtensionFixture.h"
#include "TestUtil.h"

using namespace lc;
using namespace lc::cmio;
using namespace lc::test;

namespace {

PropertyAddress standard(const ExtensionProperty& name)
{
    return *propertyAddress(name);
}

std::optional<CameraObjectId> deviceNamed(CameraSystem& client, const std::string& name)
{
    for (const auto device : client.devices())
        if (client.deviceName(device) == name)
            return device;
    return std::nullopt;
}

} // namespace

TEST_F(CameraExtension, TheProviderPublishesTheCameraAndTheMicrophoneWithTheirProperties)
{
    auto client = connect("application");
    const auto devices = client->devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(client->deviceName(devices[0]), "Lumacaster 2 Camera");
    EXPECT_EQ(client->deviceName(devices[1]), "Vexa Virtual Microphone");
    EXPECT_NE(client->deviceUID(devices[0]), client->deviceUID(devices[1]));

    struct Row {
        const char* what;
        CameraObjectId object;
        ExtensionProperty property;
        PropertyValue expected;
    };
    const auto camera = findCamera(*client);
    const auto microphone = *deviceNamed(*client, "Vexa Virtual Microphone");
    const auto virt = static_cast<std::int64_t>(makeFourCharCode("virt"));
    const std::vector<Row> rows{
        {"manufacturer", kSystemObject, extensionProperty::providerManufacturer, std::string("Vexa Camera Manufacturer")},
        {"camera model", camera.device, extensionProperty::deviceModel, std::string("Vexa Camera Model")},
        {"camera transport", camera.device, extensionProperty::deviceTransportType, virt},
        {"microphone model", microphone, extensionProperty::deviceModel, std::string("Vexa Mic")},
        {"microphone transport", microphone, extensionProperty::deviceTransportType, virt},
        {"source format index", camera.source, extensionProperty::streamActiveFormatIndex, std::int64_t{0}},
        {"source frame duration", camera.source, extensionProperty::streamFrameDuration, MediaTime::make(1, 30)},
        {"sink format index", camera.sink, extensionProperty::streamActiveFormatIndex, std::int64_t{0}},
        {"sink frame duration", camera.sink, extensionProperty::streamFrameDuration, MediaTime::make(1, 30)},
        {"sink queue size", camera.sink, extensionProperty::streamSinkBufferQueueSize, std::int64_t{1}},
        {"sink buffers for start-up", camera.sink, extensionProperty::streamSinkBuffersRequiredForStartup, std::int64_t{1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(client->hasProperty(row.object, standard(row.property)));
        PropertyValue value;
        EXPECT_EQ(client->getProperty(row.object, standard(row.property), &value), CameraStatus::ok);
        EXPECT_EQ(value, row.expected);
    }
    // Listed, never given a value.
    for (const auto& property : {extensionProperty::streamSinkBufferUnderrunCount, extensionProperty::streamSinkEndOfData}) {
        SCOPED_TRACE(property);
        PropertyValue value;
        EXPECT_TRUE(client->hasProperty(camera.sink, standard(property)));
        EXPECT_EQ(client->getProperty(camera.sink, standard(property), &value), CameraStatus::noValue);
    }
    EXPECT_FALSE(client->hasProperty(camera.source, standard(extensionProperty::streamSinkBufferQueueSize)));
}

TEST_F(CameraExtension, TheStreamsComeSourceFirstWithOneFormat)
{
    const auto devices = framework->devices();
    ASSERT_EQ(devices.size(), 2u);
    ASSERT_EQ(devices[0].streams.size(), 2u);
    EXPECT_EQ(devices[0].streams[0].name, "VexaCamera.Video");
    EXPECT_EQ(devices[0].streams[0].direction, StreamDirection::source);
    EXPECT_EQ(devices[0].streams[1].name, "VexaCamera.Video.Sink");
    EXPECT_EQ(devices[0].streams[1].direction, StreamDirection::sink);
    EXPECT_EQ(devices[0].uid, devices[0].legacyUid);
    for (auto* source : {static_cast<ExtensionStreamSource*>(&deviceSource().streamSource()),
             static_cast<ExtensionStreamSource*>(&deviceSource().streamSink())}) {
        const auto formats = source->formats();
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(std::get<VideoFormatDescription>(formats[0].formatDescription),
            (VideoFormatDescription{pixelFormat::bgra, 1920, 1080}));
        EXPECT_EQ(formats[0].minFrameDuration, MediaTime::make(1, 30));
        EXPECT_EQ(formats[0].maxFrameDuration, MediaTime::make(1, 30));
    }
    ASSERT_EQ(devices[1].streams.size(), 1u);
    EXPECT_EQ(devices[1].streams[0].name, "VexaAudioInput");
}

TEST_F(CameraExtension, AnInvalidFormatIndexIsLoggedKeptAndNeverReadBack)
{
    auto client = connect("application");
    const auto camera = findCamera(*client);
    const auto index = standard(extensionProperty::streamActiveFormatIndex);
    for (const auto stream : {camera.source, camera.sink}) {
        LogCapture log;
        EXPECT_EQ(client->setProperty(stream, index, std::int64_t{3}), CameraStatus::ok);
        EXPECT_TRUE(log.contains("Invalid index"));
        PropertyValue value;
        EXPECT_EQ(client->getProperty(stream, index, &value), CameraStatus::ok);
        EXPECT_EQ(value, PropertyValue{std::int64_t{0}});
    }
    EXPECT_EQ(deviceSource().streamSource().storedActiveFormatIndex(), 3);
    EXPECT_EQ(deviceSource().streamSink().storedActiveFormatIndex(), 3);
}

TEST_F(CameraExtension, TheMicrophoneStreamStartsAndNeverDeliversASample)
{
    auto client = connect("meeting program");
    const auto microphone = *deviceNamed(*client, "Vexa Virtual Microphone");
    const auto stream = client->streams(microphone).at(0);
    auto queue = client->copyBufferQueue(stream);
    ASSERT_TRUE(queue);
    EXPECT_EQ(client->startStream(microphone, stream), CameraStatus::ok);
    clock.advance(1'000'000'000);
    framework->drain();
    EXPECT_EQ(queue->count(), 0);

    PropertyValue value;
    EXPECT_TRUE(client->hasProperty(stream, standard(extensionProperty::streamFrameDuration)));
    EXPECT_EQ(client->getProperty(stream, standard(extensionProperty::streamFrameDuration), &value), CameraStatus::noValue);
    const auto index = standard(extensionProperty::streamActiveFormatIndex);
    EXPECT_EQ(client->setProperty(stream, index, std::int64_t{5}), CameraStatus::ok);
    EXPECT_EQ(client->getProperty(stream, index, &value), CameraStatus::ok);
    EXPECT_EQ(value, PropertyValue{std::int64_t{5}});
    EXPECT_EQ(client->stopStream(microphone, stream), CameraStatus::ok);
}

TEST_F(CameraExtension, ARefusedCameraIsLoggedAndTheMicrophoneIsStillAdded)
{
    LogCapture log;
    start(twoColourImage(), [](const ExtensionDevice& device) -> std::optional<ExtensionError> {
        if (device.localizedName() == "Lumacaster 2 Camera")
            return ExtensionError{ExtensionError::Code::refused, "no cameras today"};
        return std::nullopt;
    });
    EXPECT_TRUE(log.contains("[VexaCameraProviderSource] addDevice failed: no cameras today"));
    EXPECT_TRUE(log.contains("[VexaCameraProviderSource] add audio device succeeded"));
    auto client = connect("application");
    ASSERT_EQ(client->devices().size(), 1u);
    EXPECT_EQ(client->deviceName(client->devices()[0]), "Vexa Virtual Microphone");
}

TEST_F(CameraExtension, TheProviderRefusesASecondDeviceWithTheSameName)
{
    auto twin = ExtensionDevice::make("Lumacaster 2 Camera", makeUUIDString(), "", &deviceSource());
    const auto error = provider->provider->addDevice(twin);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ExtensionError::Code::alreadyPresent);
    EXPECT_EQ(framework->devices().size(), 2u);
}

TEST_F(CameraExtension, DeviceIdsAreNewAtEveryStart)
{
    const auto firstId = framework->devices().at(0).uid;
    start(twoColourImage());
    const auto secondId = framework->devices().at(0).uid;
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(secondId.size(), 36u);
}
