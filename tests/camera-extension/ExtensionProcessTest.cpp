// The camera extension as it runs: its own process, a private PipeWire, clients over the camera socket in
// this process or in another one, and consumers that are real PipeWire programs (gst-launch with
// pipewiresrc) reading the "Lumacaster 2 Camera" node.

#include "AnotherUser.h"
#include "SpawnedProgram.h"
#include "PrivatePipeWire.h"
#include "TestUtil.h"
#include "platform/cmio/HostClock.h"
#include "platform/cmio/ImageBufferPool.h"
#include "platform/cmio/SocketCameraSystem.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using namespace lc;
using namespace lc::cmio;
using namespace lc::test;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
const PropertyAddress clientCountAddress{makeFourCharCode("just"), propertyScope::global, 0};

struct Bgr {
    int blue, green, red;
    bool operator==(const Bgr&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bgr& colour)
{
    return out << "(b " << colour.blue << ", g " << colour.green << ", r " << colour.red << ")";
}
// The placeholder picture's background, in its corners.
constexpr Bgr kPlaceholderBackground{0x60, 0x3c, 0x38};

class CameraExtensionProcess : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pipewire = new PrivatePipeWire;
        if (!PrivatePipeWire::missingPrograms().empty())
            return;
        std::string error;
        startError = pipewire->start(&error) ? std::string() : error;
    }
    static void TearDownTestSuite()
    {
        delete pipewire;
        pipewire = nullptr;
    }

    void SetUp() override
    {
        const std::string missing = PrivatePipeWire::missingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(startError.empty()) << startError;
        ASSERT_TRUE(output.isValid());
        extension = std::make_unique<SpawnedProgram>(std::vector<std::string>{LC_CAMERA_EXTENSION_PATH},
            pipewire->childEnvironment());
        ASSERT_TRUE(extension->isStarted());
        client = std::make_unique<SocketCameraSystem>(socketPath());
        ASSERT_TRUE(waitUntil([&] { return client->connect() || extension->hasEnded(); }, 20000)) << extension->output();
        ASSERT_TRUE(client->isConnected()) << extension->output();
        ASSERT_TRUE(waitUntil([&] { return nodeProperties().has_value(); }, 20000)) << extension->output();
        findCamera();
    }

    void TearDown() override
    {
        client.reset();
        if (extension) {
            extension->signal(SIGTERM);
            int code = -1;
            EXPECT_TRUE(extension->waitForEnd(20000, &code));
            EXPECT_EQ(code, 0) << extension->output();
        }
    }

    static QString socketPath()
    {
        return QString::fromStdString(pipewire->runtimeDir()) + "/lumacaster2-camera.socket";
    }

    // The camera node's properties as PipeWire lists them; nothing while it is not there.
    static std::optional<QJsonObject> nodeProperties()
    {
        std::string dump;
        if (pipewire->run({"pw-dump"}, &dump) != 0)
            return std::nullopt;
        for (const auto& entry : QJsonDocument::fromJson(QByteArray::fromStdString(dump)).array()) {
            const QJsonObject props = entry.toObject().value("info").toObject().value("props").toObject();
            if (props.value("node.name").toString() == "lumacaster2_camera")
                return props;
        }
        return std::nullopt;
    }

    void findCamera()
    {
        for (const auto id : client->devices())
            if (client->deviceName(id) == "Lumacaster 2 Camera")
                device = id;
        const auto streams = client->streams(device);
        ASSERT_EQ(streams.size(), 2u);
        source = streams[0];
        sink = streams[1];
    }

    std::string clientCount(CameraSystem& camera)
    {
        EXPECT_EQ(camera.setProperty(source, clientCountAddress, std::string("random")), CameraStatus::ok);
        PropertyValue value;
        EXPECT_EQ(camera.getProperty(source, clientCountAddress, &value), CameraStatus::ok);
        const auto* text = std::get_if<std::string>(&value);
        return text ? *text : std::string();
    }
    bool waitForClientCount(const std::string& expected)
    {
        return waitUntil([&] { return clientCount(*client) == expected; }, 20000);
    }

    // A PipeWire program reading the camera: `buffers` frames into a file as BGRx, or until killed.
    std::unique_ptr<SpawnedProgram> startConsumer(const QString& file, int buffers = 0)
    {
        std::vector<std::string> argv{"gst-launch-1.0", "-q", "pipewiresrc", "target-object=lumacaster2_camera"};
        if (buffers > 0)
            argv.push_back("num-buffers=" + std::to_string(buffers));
        for (const char* element : {"!", "videoconvert", "!", "video/x-raw,format=BGRx", "!", "filesink"})
            argv.emplace_back(element);
        argv.push_back("location=" + file.toStdString());
        auto consumer = std::make_unique<SpawnedProgram>(argv, pipewire->childEnvironment());
        EXPECT_TRUE(consumer->isStarted());
        return consumer;
    }

    // Runs a consumer for `buffers` frames and returns them.
    std::vector<QByteArray> readFromCamera(const QString& name, int buffers)
    {
        const QString file = output.filePath(name);
        auto consumer = startConsumer(file, buffers);
        int code = -1;
        EXPECT_TRUE(consumer->waitForEnd(30000, &code)) << consumer->output();
        EXPECT_EQ(code, 0) << consumer->output();
        auto frames = readFrames(file);
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(buffers));
        return frames;
    }

    static std::vector<QByteArray> readFrames(const QString& file)
    {
        QFile raw(file);
        EXPECT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray all = raw.readAll();
        EXPECT_EQ(static_cast<std::size_t>(all.size()) % kFrameBytes, 0u) << all.size() << " bytes";
        std::vector<QByteArray> frames;
        for (qsizetype at = 0; at + static_cast<qsizetype>(kFrameBytes) <= all.size(); at += kFrameBytes)
            frames.push_back(all.mid(at, static_cast<qsizetype>(kFrameBytes)));
        return frames;
    }
    static Bgr pixel(const QByteArray& frame, int x, int y)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(frame.constData()) + (static_cast<std::size_t>(y) * kWidth + x) * 4;
        return {p[0], p[1], p[2]};
    }

    static SampleBufferRef solidFrame(ImageBufferPool& pool, const Bgr& colour)
    {
        auto buffer = pool.createBuffer().buffer;
        const std::uint8_t bytes[4]{static_cast<std::uint8_t>(colour.blue), static_cast<std::uint8_t>(colour.green),
            static_cast<std::uint8_t>(colour.red), 255};
        for (int y = 0; y < buffer->height(); ++y)
            for (int x = 0; x < buffer->width(); ++x)
                std::memcpy(buffer->mutableBaseAddress() + static_cast<std::size_t>(y) * buffer->bytesPerRow() + x * 4, bytes, 4);
        return SampleBuffer::makeReady(buffer, VideoFormatDescription::forImageBuffer(*buffer),
            {MediaTime::invalid(), HostClock::shared().now(), MediaTime::invalid()});
    }

    static inline PrivatePipeWire* pipewire = nullptr;
    static inline std::string startError;
    QTemporaryDir output;
    std::unique_ptr<SpawnedProgram> extension;
    std::unique_ptr<SocketCameraSystem> client;
    CameraObjectId device = 0, source = 0, sink = 0;
};

} // namespace

TEST_F(CameraExtensionProcess, TheCameraIsAPipeWireVideoSourceNamedLumacaster2Camera)
{
    const auto props = nodeProperties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->value("node.description").toString(), "Lumacaster 2 Camera");
    EXPECT_EQ(props->value("media.class").toString(), "Video/Source");
    EXPECT_EQ(props->value("media.role").toString(), "Camera");
    EXPECT_EQ(client->deviceName(device), "Lumacaster 2 Camera");
}

TEST_F(CameraExtensionProcess, FramesFromAClientReachAPipeWireConsumerInAnotherProcess)
{
    auto queue = client->copyBufferQueue(sink);
    ASSERT_TRUE(queue);
    ASSERT_EQ(client->startStream(device, sink), CameraStatus::ok);
    EXPECT_EQ(clientCount(*client), "sc=0");

    constexpr int kBuffers = 20;
    const QString file = output.filePath("client.raw");
    auto consumer = startConsumer(file, kBuffers);
    ASSERT_TRUE(waitForClientCount("sc=1")) << consumer->output();

    // Frames go as fast as the provider takes them, until the consumer has what it asked for.
    const Bgr colour{10, 200, 30};
    ImageBufferPool pool(kWidth, kHeight, pixelFormat::bgra);
    int sent = 0;
    while (!consumer->hasEnded()) {
        if (!waitUntil([&] { return queue->count() < queue->capacity() || consumer->hasEnded(); }, 20000))
            break;
        if (!consumer->hasEnded() && queue->enqueue(solidFrame(pool, colour)))
            ++sent;
    }
    int code = -1;
    ASSERT_TRUE(consumer->waitForEnd(20000, &code));
    ASSERT_EQ(code, 0) << consumer->output();
    EXPECT_GE(sent, 1);

    const auto frames = readFrames(file);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kBuffers));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {960, 540}, {1919, 1079}})
            EXPECT_EQ(pixel(frames[i], x, y), colour);
    }
}

TEST_F(CameraExtensionProcess, AConsumerWithoutTheApplicationSeesThePlaceholder)
{
    for (const auto& frame : readFromCamera("placeholder.raw", 5))
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1919, 0}, {0, 1079}, {1919, 1079}})
            EXPECT_EQ(pixel(frame, x, y), kPlaceholderBackground);
}

TEST_F(CameraExtensionProcess, TheClientCountFollowsThePipeWireConsumers)
{
    EXPECT_EQ(clientCount(*client), "sc=0");
    auto first = startConsumer(output.filePath("first.raw"));
    ASSERT_TRUE(waitForClientCount("sc=1")) << first->output();
    auto second = startConsumer(output.filePath("second.raw"));
    ASSERT_TRUE(waitForClientCount("sc=2")) << second->output();
    first->signal(SIGINT);
    ASSERT_TRUE(first->waitForEnd(20000));
    ASSERT_TRUE(waitForClientCount("sc=1"));
    second->signal(SIGINT);
    ASSERT_TRUE(second->waitForEnd(20000));
    ASSERT_TRUE(waitForClientCount("sc=0"));
}

TEST_F(CameraExtensionProcess, KillingTheClientWithAFrameAtTheProviderLeavesPlaceholders)
{
    SpawnedProgram killed({LC_CAMERA_TEST_CLIENT_PATH, socketPath().toStdString(), "5", "10", "200", "30"},
        pipewire->childEnvironment());
    ASSERT_TRUE(killed.waitForLine("holding", 20000)) << killed.output();
    EXPECT_EQ(client->isStreamRunningSomewhere(sink), true);
    killed.signal(SIGKILL);
    ASSERT_TRUE(killed.waitForEnd(20000));
    // The provider sees the connection end and stops the sink the client had started.
    ASSERT_TRUE(waitUntil([&] { return client->isStreamRunningSomewhere(sink) == false; }, 20000));

    for (const auto& frame : readFromCamera("after.raw", 5))
        EXPECT_EQ(pixel(frame, 0, 0), kPlaceholderBackground);
    EXPECT_FALSE(extension->hasEnded());
}

TEST_F(CameraExtensionProcess, AConnectionFromAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string hello = R"({"op":"hello","id":"1"})";
    EXPECT_EQ(helloFromAnotherUser(socketPath().toStdString(), hello, 65534, true), ForeignHello::refused);
    EXPECT_EQ(helloFromAnotherUser(socketPath().toStdString(), hello, 65534, false), ForeignHello::cannotConnect);
    EXPECT_EQ(clientCount(*client), "sc=0");
}
