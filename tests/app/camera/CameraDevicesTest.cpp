// Cameras as the device monitor sees them in a PipeWire of the test's own: listing, following plug and
// unplug, the camera list's notifications, capturing a camera's pictures and releasing it.

#include "CastBoardPeer.h"
#include "PrivatePipeWire.h"
#include "TestCamera.h"
#include "TestUtil.h"

#include "app/capture/CameraList.h"
#include "app/capture/CaptureDebugParameters.h"
#include "app/capture/MediaDeviceManager.h"
#include "app/capture/RTCCameraCapturer.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/capture/CameraDevices.h"
#include "platform/capture/CameraStream.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace lc {
namespace {

using test::TestCamera;

bool listed(const QString& name)
{
    const std::vector<CameraDevice> cameras = CameraDevices::list();
    return std::any_of(cameras.begin(), cameras.end(), [&](const CameraDevice& camera) { return camera.name == name; });
}

class CamerasInPipeWire : public testing::Test {
protected:
    void SetUp() override
    {
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        pipewire.applyToThisProcess();
    }
    // The program's own virtual camera and a desk camera, both listed; the chosen camera is `chosen` and
    // the window's list empty; what the camera window is told goes into `posted`.
    void startOwnAndDeskCameras(const QString& chosen)
    {
        ASSERT_TRUE(own.start() && desk.start());
        ASSERT_TRUE(test::waitUntil([] { return listed(QStringLiteral("Desk Camera")); }, 20000));
        HomeManger::shared().selectedCameraName = chosen;
        HomeManger::shared().cameraListArray.clear();
        for (const char* name : {MediaDeviceManager::kCameraNotExist, MediaDeviceManager::kUpdateCameraList})
            observations.add(QString::fromLatin1(name), [this, name](const Notification&) { posted.emplace_back(QString::fromLatin1(name)); },
                             Delivery::PostingThread);
    }

    test::PrivatePipeWire pipewire;
    TestCamera own{QStringLiteral("Lumacaster 2 Camera"), QStringLiteral("lumacaster2_camera"), Qt::black};
    TestCamera desk{QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), QColor(0x20, 0xc0, 0x40)};
    std::vector<QString> posted;
    Observations observations;
};

TEST_F(CamerasInPipeWire, TheListFollowsPlugAndUnplugAndTheWatchReportsEachChangeOnce)
{
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), QColor(0x20, 0xc0, 0x40));
    ASSERT_TRUE(desk.start()) << desk.output().toStdString();
    ASSERT_TRUE(test::waitUntil([] { return listed(QStringLiteral("Desk Camera")); }, 20000));
    const std::vector<CameraDevice> cameras = CameraDevices::list();
    const auto found = std::find_if(cameras.begin(), cameras.end(),
                                    [](const CameraDevice& camera) { return camera.id == QStringLiteral("lc_test_desk"); });
    ASSERT_NE(found, cameras.end());
    EXPECT_EQ(found->name, QStringLiteral("Desk Camera"));

    std::mutex mutex;
    std::vector<std::pair<QString, bool>> changes;
    // Plugged in after the unplug: what the watch says of it comes after all it says of the unplug.
    TestCamera mark(QStringLiteral("Mark Camera"), QStringLiteral("lc_test_mark"), Qt::white);
    {
        CameraDeviceWatch watch([&](const CameraDevice& camera, bool connected) {
            std::lock_guard lock(mutex);
            changes.emplace_back(camera.name, connected);
        });
        ASSERT_TRUE(watch.isWatching());
        TestCamera room(QStringLiteral("Room Camera"), QStringLiteral("lc_test_room"), QColor(0xe0, 0x40, 0x20));
        ASSERT_TRUE(room.start());
        auto seen = [&](std::size_t count) {
            return test::waitUntil([&] {
                std::lock_guard lock(mutex);
                return changes.size() >= count;
            }, 20000);
        };
        ASSERT_TRUE(seen(1));
        room.stop();
        ASSERT_TRUE(seen(2));
        ASSERT_TRUE(mark.start());
        ASSERT_TRUE(seen(3));
    }
    std::lock_guard lock(mutex);
    // The camera that was there before the watch is not reported as new, and each change is reported once.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0], std::make_pair(QStringLiteral("Room Camera"), true));
    EXPECT_EQ(changes[1], std::make_pair(QStringLiteral("Room Camera"), false));
    EXPECT_EQ(changes[2], std::make_pair(QStringLiteral("Mark Camera"), true));
    EXPECT_TRUE(listed(QStringLiteral("Desk Camera")));
    EXPECT_FALSE(listed(QStringLiteral("Room Camera")));
}

TEST_F(CamerasInPipeWire, APictureOfTheCamerasColourArrivesAndStoppingReleasesTheCamera)
{
    const QColor green(0x20, 0xc0, 0x40);
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), green);
    ASSERT_TRUE(desk.start()) << desk.output().toStdString();
    ASSERT_TRUE(test::waitUntil([] { return listed(QStringLiteral("Desk Camera")); }, 20000));

    std::atomic<int> frames{0};
    std::mutex mutex;
    QRgb centre = 0;
    QSize size;
    CameraStream stream;
    QString error;
    ASSERT_TRUE(stream.start(QStringLiteral("lc_test_desk"), [&](const PixelBuffer& frame) {
        std::lock_guard lock(mutex);
        centre = test::rgbOfI420(frame, frame.width() / 2, frame.height() / 2);
        size = QSize(frame.width(), frame.height());
        ++frames;
    }, &error)) << error.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return frames > 5; }, 20000));
    EXPECT_TRUE(test::waitUntil([&] { return desk.consumers() == 1; }, 10000)) << desk.output().toStdString();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(size, QSize(640, 360));
        EXPECT_TRUE(test::nearColour(centre, green, 12)) << QColor(centre).name().toStdString();
    }
    stream.stop();
    const int afterStop = frames;
    EXPECT_TRUE(test::waitUntil([&] { return desk.consumers() == 0; }, 10000)) << desk.output().toStdString();
    // The camera goes on giving pictures, to a capture of its own: the stopped one hears of none of them.
    std::atomic<int> later{0};
    CameraStream again;
    ASSERT_TRUE(again.start(QStringLiteral("lc_test_desk"), [&](const PixelBuffer&) { ++later; }, &error)) << error.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return later > 5; }, 20000));
    again.stop();
    EXPECT_EQ(frames, afterStop);

    EXPECT_FALSE(stream.start(QStringLiteral("no_such_camera"), [](const PixelBuffer&) {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The list of the camera window: rebuilt on every change without the program's own virtual camera, an
// unrelated camera plugged in says nothing is missing, the chosen camera unplugged says so once.
TEST_F(CamerasInPipeWire, TheCameraListTellsTheWindowWhenTheChosenCameraIsGone)
{
    startOwnAndDeskCameras(QStringLiteral("Desk Camera"));
    if (HasFatalFailure())
        return;
    HomeManger& home = HomeManger::shared();
    MediaDeviceManager manager;
    ASSERT_TRUE(manager.isObserving());

    TestCamera room(QStringLiteral("Room Camera"), QStringLiteral("lc_test_room"), QColor(0xe0, 0x40, 0x20));
    ASSERT_TRUE(room.start());
    ASSERT_TRUE(test::waitUntil([&] { return !posted.empty(); }, 20000));
    EXPECT_EQ(home.cameraListArray, (QStringList{"Desk Camera", "Room Camera"}));
    // Each change is told once: what the window is told of a camera plugged in next comes after it all.
    TestCamera mark(QStringLiteral("Mark Camera"), QStringLiteral("lc_test_mark"), Qt::white);
    ASSERT_TRUE(mark.start());
    ASSERT_TRUE(test::waitUntil([&] { return home.cameraListArray.contains(QStringLiteral("Mark Camera")); }, 20000));
    EXPECT_EQ(posted, (std::vector<QString>{QStringLiteral("updateCameraList"), QStringLiteral("updateCameraList")}));

    posted.clear();
    desk.stop();
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() >= 2; }, 20000));
    EXPECT_EQ(home.cameraListArray, (QStringList{"Room Camera", "Mark Camera"}));
    EXPECT_EQ(home.selectedCameraName, QStringLiteral("Desk Camera"));
    // Each change is told once; the chosen camera is still missing at the next one, which says so again.
    mark.stop();
    ASSERT_TRUE(test::waitUntil([&] { return !home.cameraListArray.contains(QStringLiteral("Mark Camera")); }, 20000));
    const QString missing = QStringLiteral("cameraNotExist");
    const QString update = QStringLiteral("updateCameraList");
    EXPECT_EQ(posted, (std::vector<QString>{missing, update, missing, update}));

    // Once the window has closed, nothing more is reported: the watch is gone, and what it had queued for
    // the main thread finds the window closed. A second window, still open, hears of the same unplug
    // through the same main queue; once it has told of it, the closed one would have too.
    manager.stopObserving();
    EXPECT_FALSE(manager.isObserving());
    std::atomic<int> secondListings{0};
    MediaDeviceManager second([&] {
        ++secondListings;
        return CameraDevices::list();
    });
    ASSERT_TRUE(second.isObserving());
    posted.clear();
    room.stop();
    ASSERT_TRUE(test::waitUntil([&] { return secondListings > 0 && posted.size() >= 2; }, 20000));
    test::pump();
    EXPECT_EQ(secondListings, 1);
    // The second window's own report only: the chosen camera is still missing, and the list changed.
    EXPECT_EQ(posted, (std::vector<QString>{missing, update}));
    EXPECT_TRUE(home.cameraListArray.isEmpty());
    home.cameraListArray.clear();
    home.selectedCameraName.clear();
}

// A capture whose chosen camera is gone opens the first camera offered and makes it the choice: the
// window's pop-up shows what is cast, and a camera plugged in later is not taken for the lost one.
// Without a camera nothing changes.
TEST_F(CamerasInPipeWire, ACaptureWithoutTheChosenCameraMakesTheCameraItOpensTheChoice)
{
    startOwnAndDeskCameras(QStringLiteral("Gone Camera"));
    if (HasFatalFailure())
        return;
    HomeManger& home = HomeManger::shared();

    const std::optional<CameraDevice> camera = cameraForCapture();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->id, QStringLiteral("lc_test_desk"));
    EXPECT_EQ(home.selectedCameraName, QStringLiteral("Desk Camera"));
    EXPECT_EQ(home.cameraListArray, QStringList{"Desk Camera"});
    EXPECT_EQ(posted, std::vector<QString>{QStringLiteral("updateCameraList")});

    posted.clear();
    MediaDeviceManager manager;
    TestCamera room(QStringLiteral("Room Camera"), QStringLiteral("lc_test_room"), QColor(0xe0, 0x40, 0x20));
    ASSERT_TRUE(room.start());
    ASSERT_TRUE(test::waitUntil([&] { return !posted.empty(); }, 20000));
    // Told once, and not as the lost camera: what the window is told of a camera plugged in next comes after it.
    TestCamera mark(QStringLiteral("Mark Camera"), QStringLiteral("lc_test_mark"), Qt::white);
    ASSERT_TRUE(mark.start());
    ASSERT_TRUE(test::waitUntil([&] { return home.cameraListArray.contains(QStringLiteral("Mark Camera")); }, 20000));
    EXPECT_EQ(posted, (std::vector<QString>{QStringLiteral("updateCameraList"), QStringLiteral("updateCameraList")}));
    EXPECT_EQ(home.selectedCameraName, QStringLiteral("Desk Camera"));
    manager.stopObserving();

    room.stop();
    desk.stop();
    mark.stop();
    ASSERT_TRUE(test::waitUntil([] {
        return !listed(QStringLiteral("Desk Camera")) && !listed(QStringLiteral("Room Camera")) && !listed(QStringLiteral("Mark Camera"));
    }, 20000));
    posted.clear();
    EXPECT_FALSE(cameraForCapture());
    EXPECT_EQ(home.selectedCameraName, QStringLiteral("Desk Camera"));
    EXPECT_TRUE(posted.empty());
    home.cameraListArray.clear();
    home.selectedCameraName.clear();
}

// The capture settings changed: the camera's pictures reach the cast at most 1920 x 1080 times the
// capture scale, at the capture rate.
TEST_F(CamerasInPipeWire, TheCameraOfACastFollowsTheCaptureSettings)
{
    TestCamera desk(QStringLiteral("Desk Camera"), QStringLiteral("lc_test_desk"), QColor(0x20, 0xc0, 0x40));
    ASSERT_TRUE(desk.start());
    ASSERT_TRUE(test::waitUntil([] { return listed(QStringLiteral("Desk Camera")); }, 20000));
    resetCaptureSettings();
    auto source = std::make_shared<VideoSource>();
    std::mutex mutex;
    QSize size;
    source->setConsumer([&](const PixelBuffer& frame) {
        std::lock_guard lock(mutex);
        size = QSize(frame.width(), frame.height());
    });
    auto sizeIs = [&](QSize expected) {
        return test::waitUntil([&] {
            std::lock_guard lock(mutex);
            return size == expected;
        }, 20000);
    };
    const std::shared_ptr<RTCCameraCapturer> capturer = RTCCameraCapturer::create(source);
    capturer->startCameraCapture();
    ASSERT_TRUE(capturer->isCapturing());
    EXPECT_TRUE(sizeIs(QSize(640, 360)));

    CaptureDebugParameters{0.25, 15, 2'000'000, 500'000}.apply();
    EXPECT_TRUE(sizeIs(QSize(480, 270)));
    EXPECT_EQ(source->frameRate(), 15);
    EXPECT_TRUE(capturer->isCapturing());

    capturer->stopCameraCapture();
    resetCaptureSettings();
    HomeManger::shared().selectedCameraName.clear();
    HomeManger::shared().cameraListArray.clear();
}

} // namespace
} // namespace lc
