// The camera socket between a provider's service and a client: same-user only, frames by memfd reference,
// clean-up when either side goes away.

#include "AnotherUser.h"
#include "TestProvider.h"
#include "TestUtil.h"
#include "platform/cmio/CameraSocket.h"
#include "platform/cmio/ProviderService.h"
#include "platform/cmio/SocketCameraSystem.h"
#include "platform/cmio/WireFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lc;
using namespace lc::cmio;
using namespace lc::test;

namespace {

class SocketTransport : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        chmod(runtime.path().toLocal8Bit().constData(), 0700);
        framework = std::make_unique<ExtensionFramework>();
        framework->startService(provider.provider);
        startService();
    }
    void TearDown() override
    {
        service.reset();
        framework.reset();
    }
    void startService()
    {
        service = std::make_unique<ProviderService>(*framework, socketPath(), runtime.filePath("camera.lock"));
        QString error;
        ASSERT_TRUE(service->start(&error)) << error.toStdString();
    }
    QString socketPath() const { return runtime.filePath("camera.socket"); }

    struct Camera {
        CameraObjectId device = 0, source = 0, sink = 0;
    };
    Camera findCamera(CameraSystem& client)
    {
        Camera camera;
        for (const auto device : client.devices())
            if (client.deviceName(device) == TestProvider::kDeviceName)
                camera.device = device;
        const auto streams = client.streams(camera.device);
        EXPECT_EQ(streams.size(), 2u);
        if (streams.size() == 2) {
            camera.source = streams[0];
            camera.sink = streams[1];
        }
        return camera;
    }

    static SampleBufferRef patternFrame(int width, int height, std::uint8_t seed, std::int64_t pts)
    {
        auto image = ImageBuffer::allocate(width, height, pixelFormat::bgra);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 4; ++x)
                image->mutableBaseAddress()[static_cast<std::size_t>(y) * image->bytesPerRow() + x] =
                    static_cast<std::uint8_t>(seed + x + 3 * y);
        return SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image),
            {MediaTime::invalid(), MediaTime::make(pts, 30), MediaTime::invalid()});
    }

    static ino_t inode(int fd)
    {
        struct stat info {};
        fstat(fd, &info);
        return info.st_ino;
    }

    QTemporaryDir runtime;
    TestProvider provider;
    std::unique_ptr<ExtensionFramework> framework;
    std::unique_ptr<ProviderService> service;
};

} // namespace

TEST_F(SocketTransport, TheSocketIsPrivateAndASecondProviderCannotTakeIt)
{
    struct stat info {};
    ASSERT_EQ(stat(socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());

    ProviderService second(*framework, socketPath(), runtime.filePath("camera.lock"));
    QString error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_TRUE(error.contains("another camera provider")) << error.toStdString();
    SocketCameraSystem client(socketPath());
    EXPECT_TRUE(client.connect());
}

TEST_F(SocketTransport, PropertiesAndDevicesCrossTheSocket)
{
    SocketCameraSystem client(socketPath());
    const auto camera = findCamera(client);
    EXPECT_EQ(client.deviceUID(camera.device), provider.device->deviceID());
    EXPECT_TRUE(client.hasProperty(camera.source, TestProvider::noteAddress()));
    EXPECT_TRUE(client.isPropertySettable(camera.source, TestProvider::noteAddress()));
    EXPECT_FALSE(client.hasProperty(camera.sink, TestProvider::noteAddress()));

    PropertyValue value;
    EXPECT_EQ(client.getProperty(camera.source, TestProvider::noteAddress(), &value), CameraStatus::ok);
    EXPECT_EQ(value, PropertyValue{std::string("empty")});
    EXPECT_EQ(client.setProperty(camera.source, TestProvider::noteAddress(), std::string("written")), CameraStatus::ok);
    EXPECT_EQ(client.getProperty(camera.source, TestProvider::noteAddress(), &value), CameraStatus::ok);
    EXPECT_EQ(value, PropertyValue{std::string("written")});
    EXPECT_EQ(client.setProperty(camera.source, TestProvider::noteAddress(), std::int64_t{3}), CameraStatus::refused);

    const auto duration = *propertyAddress(extensionProperty::streamFrameDuration);
    EXPECT_FALSE(client.isPropertySettable(camera.source, duration));
    EXPECT_EQ(client.setProperty(camera.source, duration, MediaTime::make(1, 60)), CameraStatus::notSettable);
    EXPECT_EQ(client.getProperty(camera.source, duration, &value), CameraStatus::ok);
    EXPECT_EQ(value, PropertyValue{MediaTime::make(1, 30)});
    EXPECT_EQ(client.getProperty(9999, duration, &value), CameraStatus::badObject);
    EXPECT_EQ(client.getProperty(kSystemObject, *propertyAddress(extensionProperty::providerManufacturer), &value),
        CameraStatus::ok);
    EXPECT_EQ(value, PropertyValue{std::string("Tests")});
}

TEST_F(SocketTransport, FramesTravelAsTheSameMemoryNotAsBytes)
{
    SocketCameraSystem client(socketPath());
    const auto camera = findCamera(client);
    CameraStatus status{};
    auto sink = client.copyBufferQueue(camera.sink, &status);
    ASSERT_EQ(status, CameraStatus::ok);
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->capacity(), 2);
    ASSERT_EQ(client.startStream(camera.device, camera.sink), CameraStatus::ok);
    EXPECT_EQ(client.isStreamRunningSomewhere(camera.sink), true);

    std::vector<SampleBufferRef> sent;
    for (int i = 0; i < 6; ++i) {
        // A client reuses buffers: the first three blocks go over once, then by number.
        const auto frame = i < 3 ? patternFrame(64, 32, static_cast<std::uint8_t>(i), i) : sent[static_cast<std::size_t>(i - 3)];
        ASSERT_TRUE(waitUntil([&] { return sink->count() < sink->capacity(); }));
        ASSERT_TRUE(sink->enqueue(frame));
        sent.push_back(frame);
    }
    ASSERT_TRUE(waitUntil([&] { return provider.takenCount() == 6; }));
    ASSERT_TRUE(waitUntil([&] { return sink->count() == 0; }));
    auto taken = provider.taken();
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& mine = *sent[i]->imageBuffer();
        const auto& theirs = *taken[i]->imageBuffer();
        EXPECT_NE(taken[i], sent[i]);
        EXPECT_FALSE(theirs.memory()->isWritable());
        EXPECT_EQ(inode(theirs.memory()->fd()), inode(mine.memory()->fd()));
        EXPECT_EQ(theirs.width(), 64);
        EXPECT_EQ(theirs.height(), 32);
        EXPECT_EQ(theirs.pixelFormat(), pixelFormat::bgra);
        EXPECT_EQ(theirs.planes(), mine.planes());
        EXPECT_EQ(taken[i]->timing(), sent[i]->timing());
        EXPECT_EQ(std::memcmp(theirs.baseAddress(), mine.baseAddress(), static_cast<std::size_t>(mine.bytesPerRow()) * 32), 0);
    }
    // The client holds its frames until the provider lets go of them.
    EXPECT_EQ(client.framesInFlight(), 6);
    taken.clear();
    provider.forgetTaken();
    EXPECT_TRUE(waitUntil([&] { return client.framesInFlight() == 0; }));
}

TEST_F(SocketTransport, ASourceStreamIsNotStartedOverTheSocket)
{
    SocketCameraSystem client(socketPath());
    const auto camera = findCamera(client);
    EXPECT_EQ(client.startStream(camera.device, camera.source), CameraStatus::unsupported);
    CameraStatus status{};
    EXPECT_FALSE(client.copyBufferQueue(camera.source, &status));
    EXPECT_EQ(status, CameraStatus::unsupported);
    EXPECT_EQ(provider.sourceStarts(), 0);
}

TEST_F(SocketTransport, AClientThatGoesAwayIsStoppedAndDisconnected)
{
    auto client = std::make_unique<SocketCameraSystem>(socketPath());
    const auto camera = findCamera(*client);
    auto sink = client->copyBufferQueue(camera.sink);
    ASSERT_EQ(client->startStream(camera.device, camera.sink), CameraStatus::ok);
    EXPECT_TRUE(provider.sinkRunning());
    EXPECT_EQ(provider.connected().size(), 1u);
    client.reset();
    ASSERT_TRUE(waitUntil([&] {
        return !provider.sinkRunning() && provider.connected().empty() && service->connectedClients() == 0;
    }));
    EXPECT_FALSE(framework->isStreamRunning(camera.sink));
}

TEST_F(SocketTransport, WhenTheProviderGoesTheQueueClosesAndTheClientComesBackWithIt)
{
    SocketCameraSystem client(socketPath());
    auto camera = findCamera(client);
    auto sink = client.copyBufferQueue(camera.sink);
    ASSERT_TRUE(sink);
    service.reset();
    ASSERT_TRUE(waitUntil([&] { return sink->isClosed(); }));
    EXPECT_FALSE(sink->enqueue(patternFrame(16, 16, 0, 0)));
    EXPECT_TRUE(client.devices().empty());
    PropertyValue value;
    EXPECT_EQ(client.getProperty(camera.source, TestProvider::noteAddress(), &value), CameraStatus::notRunning);

    startService();
    camera = findCamera(client);
    EXPECT_NE(camera.device, 0u);
    EXPECT_EQ(client.getProperty(camera.source, TestProvider::noteAddress(), &value), CameraStatus::ok);
}

TEST_F(SocketTransport, AFrameThatDoesNotFitItsBlockIsRefusedAndReportedBack)
{
    SocketCameraSystem client(socketPath());
    const auto camera = findCamera(client);
    ASSERT_TRUE(client.copyBufferQueue(camera.sink));
    client.disconnect();

    // Speak the protocol by hand, as a confused or hostile client might.
    QString error;
    const int fd = CameraSocket::connect(socketPath(), &error);
    ASSERT_GE(fd, 0) << error.toStdString();
    auto ask = [&](QJsonObject message) {
        EXPECT_TRUE(CameraSocket::send(fd, wire::serialize(message), {}, 1000));
    };
    std::vector<QJsonObject> received;
    auto receiveUntil = [&](const std::function<bool()>& done) {
        return waitUntil([&] {
            QByteArray bytes;
            std::vector<int> descriptors;
            while (CameraSocket::receive(fd, &bytes, &descriptors) == CameraSocket::ReceiveResult::message)
                if (auto message = wire::parse(bytes))
                    received.push_back(*message);
            return done();
        });
    };
    ask({{"op", "openQueue"}, {"object", wire::encodeUnsigned(camera.sink)}, {"id", "1"}});
    ASSERT_TRUE(receiveUntil([&] { return received.size() == 1; }));
    auto block = SharedMemory::create(4096);
    QJsonObject frame{{"op", "enqueue"}, {"object", wire::encodeUnsigned(camera.sink)}, {"seq", "7"}, {"fd", true}};
    wire::encode(wire::FrameHeader{block->id(), block->size(), 64, 64, pixelFormat::bgra, {{0, 256, 64}}, {}}, &frame);
    ASSERT_TRUE(CameraSocket::send(fd, wire::serialize(frame), {block->fd()}, 1000));
    ASSERT_TRUE(receiveUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[1].value("event").toString(), "taken");
    EXPECT_EQ(received[2].value("event").toString(), "released");
    EXPECT_EQ(received[2].value("seq").toString(), "7");
    EXPECT_EQ(provider.takenCount(), 0u);
    close(fd);
}

TEST_F(SocketTransport, AConnectionFromAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string path = socketPath().toStdString();
    const std::string hello = R"({"op":"hello","id":"1"})";
    // Past the file mode, the provider's own check refuses the other user.
    EXPECT_EQ(helloFromAnotherUser(path, hello, 65534, true), ForeignHello::refused);
    EXPECT_TRUE(waitUntil([&] { return service->refusedConnections() == 1; }));
    // Without that right, the socket's mode already keeps it out.
    EXPECT_EQ(helloFromAnotherUser(path, hello, 65534, false), ForeignHello::cannotConnect);
    EXPECT_TRUE(provider.connected().empty());
    // The same user is answered.
    SocketCameraSystem client(socketPath());
    EXPECT_TRUE(client.connect());
}
