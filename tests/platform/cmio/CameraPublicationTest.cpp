// A provider's camera published to a private PipeWire, with a loopback device double: who holds a start
// of the source stream, and the node coming back after PipeWire restarts.

#include "SpawnedProgram.h"
#include "FakeVideoDevices.h"
#include "PrivatePipeWire.h"
#include "TestProvider.h"
#include "TestUtil.h"
#include "platform/cmio/CameraPublication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace lc;
using namespace lc::cmio;
using namespace lc::test;

namespace {

class PublishedCamera : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pipewire = new PrivatePipeWire;
        if (!PrivatePipeWire::missingPrograms().empty())
            return;
        std::string error;
        startError = pipewire->start(&error) ? std::string() : error;
        pipewire->applyToThisProcess();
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
        framework.startService(provider.provider);
        devices->nodes = {{"/dev/video3", TestProvider::kDeviceName}};
    }

    std::unique_ptr<SpawnedProgram> startConsumer(int buffers = 0)
    {
        std::vector<std::string> argv{"gst-launch-1.0", "-q", "pipewiresrc", "target-object=lc_test_camera"};
        if (buffers > 0)
            argv.push_back("num-buffers=" + std::to_string(buffers));
        for (const char* element : {"!", "videoconvert", "!", "video/x-raw,format=BGRx", "!", "fakesink"})
            argv.emplace_back(element);
        return std::make_unique<SpawnedProgram>(argv, pipewire->childEnvironment());
    }

    // What PipeWire has linked and what the session manager said, for a consumer that never started.
    static std::string linksAndSessionManager()
    {
        std::string links;
        pipewire->run({"pw-link", "-l"}, &links);
        return "links:\n" + links + "\nsession manager:\n" + pipewire->logTail("wireplumber");
    }

    // Sends frames on the source stream until `consumer` has ended; true when it ended well.
    bool feedUntilEnded(SpawnedProgram& consumer)
    {
        auto image = ImageBuffer::allocate(64, 32, pixelFormat::bgra);
        const auto frame = SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image), {});
        int code = -1;
        const bool ended = waitUntil([&] {
            provider.sendOnSource(frame, HostClock::shared().nowNs());
            return consumer.hasEnded(&code);
        }, 30000);
        return ended && code == 0;
    }

    static inline PrivatePipeWire* pipewire = nullptr;
    static inline std::string startError;
    TestProvider provider;
    ExtensionFramework framework;
    std::shared_ptr<FakeVideoDevices::State> devices = std::make_shared<FakeVideoDevices::State>();
};

} // namespace

TEST_F(PublishedCamera, TheLoopbackDeviceAndEachPipeWireConsumerHoldOneStart)
{
    CameraPublication publication(framework, {TestProvider::kDeviceName, "lc_test_camera", 64, 32, 30},
        std::make_unique<FakeVideoDevices>(devices));
    QString error;
    ASSERT_TRUE(publication.start(&error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return provider.sourceStarts() == 1; }));
    EXPECT_EQ(publication.loopback()->devicePath(), "/dev/video3");
    ASSERT_TRUE(waitUntil([&] { return publication.pipeWire()->nodeId() != 0; }, 20000));

    // A consumer starts its stream once the session manager has linked it: on a machine busy with other
    // tests that can take a while, so the limits here only bound a failure.
    auto first = startConsumer();
    ASSERT_TRUE(waitUntil([&] { return provider.sourceStarts() == 2; }, 60000)) << first->output() << linksAndSessionManager();
    auto second = startConsumer();
    ASSERT_TRUE(waitUntil([&] { return provider.sourceStarts() == 3; }, 60000)) << second->output() << linksAndSessionManager();
    // The consumer count follows PipeWire's link events, which may come a moment after the start.
    EXPECT_TRUE(waitUntil([&] { return publication.consumers()->count() == 3; }, 20000))
        << publication.consumers()->count();
    first->signal(SIGINT);
    second->signal(SIGINT);
    ASSERT_TRUE(waitUntil([&] { return provider.sourceStarts() == 1; }, 20000));

    publication.stop();
    EXPECT_EQ(provider.sourceStarts(), 0);
    EXPECT_TRUE(provider.connected().empty());
}

TEST_F(PublishedCamera, ConsumersReadFramesAndTheNodeComesBackAfterPipeWireRestarts)
{
    CameraPublication publication(framework, {TestProvider::kDeviceName, "lc_test_camera", 64, 32, 30}, nullptr);
    QString error;
    ASSERT_TRUE(publication.start(&error)) << error.toStdString();
    EXPECT_EQ(publication.loopback(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return publication.pipeWire()->nodeId() != 0; }, 20000));
    EXPECT_EQ(publication.pipeWire()->timesPublished(), 1u);
    auto before = startConsumer(3);
    ASSERT_TRUE(feedUntilEnded(*before)) << before->output();
    const auto published = publication.pipeWire()->framesPublished();
    EXPECT_GE(published, 3u);

    std::string restartError;
    ASSERT_TRUE(pipewire->restart(&restartError)) << restartError;
    ASSERT_TRUE(waitUntil([&] {
        return publication.pipeWire()->timesPublished() == 2 && publication.pipeWire()->nodeId() != 0;
    }, 20000));
    auto after = startConsumer(3);
    ASSERT_TRUE(feedUntilEnded(*after)) << after->output();
    EXPECT_GT(publication.pipeWire()->framesPublished(), published);
    ASSERT_TRUE(waitUntil([&] { return provider.sourceStarts() == 0; }, 20000));
}
