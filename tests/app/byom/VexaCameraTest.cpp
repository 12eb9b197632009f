// The virtual camera client against the camera extension in its own process and a private PipeWire: it
// asks for the extension when the camera is missing and connects once it has started, polls whether one
// program reads the camera, sends decoded pictures only then, drops pictures while the sink's queue is
// full, and registers its observer once however often it is started.

#include "MediaTestUtil.h"
#include "PrivatePipeWire.h"
#include "SpawnedProgram.h"
#include "TestUtil.h"

#include "app/byom/VexaCamera.h"
#include "platform/cmio/SocketCameraSystem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace lc {
namespace {

using test::PrivatePipeWire;
using test::SpawnedProgram;

// A solid I420 picture as the decoder gives them: Y, U, V of a green.
PixelBuffer greenPicture(int width, int height)
{
    PixelBuffer picture(width, height, PixelFormat::I420);
    const uint8_t levels[3] = {145, 54, 34};
    for (int plane = 0; plane < 3; ++plane)
        for (int row = 0; row < picture.planeHeight(plane); ++row)
            std::memset(picture.mutablePlane(plane) + static_cast<size_t>(row) * picture.stride(plane), levels[plane],
                        static_cast<size_t>(picture.planeWidthBytes(plane)));
    return picture;
}

class VexaCameraClient : public testing::Test {
protected:
    void SetUp() override
    {
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        socketPath = QString::fromStdString(pipewire.runtimeDir()) + "/lumacaster2-camera.socket";
        VexaCamera::Environment& env = VexaCamera::environment();
        saved = env;
        env.makeCameraSystem = [this] { return std::make_shared<cmio::SocketCameraSystem>(socketPath); };
        env.activateExtension = [this] {
            ++activations;
            if (!extension)
                extension = std::make_unique<SpawnedProgram>(std::vector<std::string>{LC_CAMERA_EXTENSION_PATH},
                                                             pipewire.childEnvironment());
            return true;
        };
        VexaCamera::shared().resetForTesting();
    }
    void TearDown() override
    {
        VexaCamera::shared().resetForTesting();
        VexaCamera::environment() = saved;
        if (extension) {
            extension->signal(SIGTERM);
            extension->waitForEnd(20000);
        }
    }

    // Polls as the client's timer does until the extension reports exactly one reader.
    static bool waitForStreaming(VexaCamera& camera)
    {
        return test::waitUntil(
            [&] {
                camera.propertyTimer();
                return camera.needToStream();
            },
            20000);
    }

    PrivatePipeWire pipewire;
    QString socketPath;
    VexaCamera::Environment saved;
    std::unique_ptr<SpawnedProgram> extension;
    int activations = 0;
    QTemporaryDir output;
};

TEST_F(VexaCameraClient, StartsTheExtensionConnectsAndSendsPicturesOnlyWhileOneProgramReads)
{
    VexaCamera& camera = VexaCamera::shared();
    // Started three times before the extension is up: one activation request each, one observer in all.
    for (int i = 0; i < 3; ++i)
        camera.start();
    EXPECT_EQ(activations, 3);
    EXPECT_EQ(camera.observerCount(), 1);
    EXPECT_TRUE(camera.isPolling());
    EXPECT_FALSE(camera.sourceStream());
    // The extension reports that it started: the client retries until it finds the camera.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(socketPath); }, 20000)) << extension->output();
    camera.activationCompleted();
    ASSERT_TRUE(test::waitUntil([&] { return camera.sinkStream().has_value(); }, 10000)) << extension->output();
    ASSERT_TRUE(camera.sourceStream().has_value());
    ASSERT_TRUE(camera.sinkID().has_value());

    // Nobody reads the camera: the poll says so and pictures are not sent.
    camera.propertyTimer();
    EXPECT_FALSE(camera.needToStream());
    camera.sendQueue(greenPicture(640, 360));
    EXPECT_EQ(camera.framesEnqueued(), 0u);

    // A meeting program reads it: within a poll the pictures flow, and reach it.
    const QString file = output.filePath("camera.bgrx");
    SpawnedProgram consumer({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=lumacaster2_camera", "num-buffers=40", "!",
                             "videoconvert", "!", "video/x-raw,format=BGRx,width=1920,height=1080", "!", "filesink",
                             "location=" + file.toStdString()},
                            pipewire.childEnvironment());
    ASSERT_TRUE(waitForStreaming(camera));
    const PixelBuffer picture = greenPicture(640, 360);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            camera.sendQueue(picture);
            test::pump(30);
            return consumer.hasEnded();
        },
        30000))
        << consumer.output();
    EXPECT_GT(camera.framesEnqueued(), 0u);
    const QByteArray frames = test::readFile(file);
    ASSERT_GE(frames.size(), 1920 * 1080 * 4);
    const auto* last = reinterpret_cast<const uchar*>(frames.constData() + frames.size() - 1920 * 1080 * 4 + (540 * 1920 + 960) * 4);
    EXPECT_LT(last[2], 80) << "red";
    EXPECT_GT(last[1], 150) << "green";
    EXPECT_LT(last[0], 100) << "blue";

    // Pictures handed over faster than the extension takes them: the full queue drops them, nothing waits.
    SpawnedProgram reader({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=lumacaster2_camera", "!", "videoconvert",
                           "!", "video/x-raw,format=BGRx,width=1920,height=1080", "!", "fakesink"},
                          pipewire.childEnvironment());
    ASSERT_TRUE(waitForStreaming(camera));
    const quint64 enqueued = camera.framesEnqueued();
    for (int i = 0; i < 400; ++i)
        camera.sendQueue(picture);
    EXPECT_GT(camera.framesDroppedFull(), 0u);
    EXPECT_GT(camera.framesEnqueued(), enqueued);
    reader.signal(SIGINT);
    reader.waitForEnd(10000);

    camera.stopPolling();
    EXPECT_FALSE(camera.isPolling());
    camera.stopSinkStream();
}

} // namespace
} // namespace lc
