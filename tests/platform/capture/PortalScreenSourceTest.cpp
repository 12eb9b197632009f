// Capture through the real xdg-desktop-portal front end on a private session bus, with our test
// back end choosing the screen and a private PipeWire carrying its test pattern: the portal
// conversation, the restore token and the PipeWire stream all run for real.

#include "platform/capture/PortalCaptureStream.h"
#include "platform/capture/PortalScreenSource.h"
#include "PrivatePipeWire.h"
#include "PrivatePortal.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace lc {
namespace {

class Frames : public CaptureStreamOutput {
public:
    void streamDidOutputSample(const CaptureSample& sample) override
    {
        std::lock_guard lock(mutex);
        last = sample;
        ++count;
    }
    void streamDidOutputAudio(const SampleBuffer&) override {}
    void streamDidStopWithError(const CaptureError& e) override
    {
        std::lock_guard lock(mutex);
        error = e.description;
    }
    std::mutex mutex;
    std::optional<CaptureSample> last;
    QString error;
    std::atomic<int> count{0};
};

TEST(PortalScreenSourceTest, PortalDeliversTheTestPatternAndKeepsTheRestoreToken)
{
    if (const QString why = test::PrivatePortal::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    test::PrivatePipeWire pipewire;
    LC_START_PRIVATE_PIPEWIRE(pipewire);
    pipewire.applyToThisProcess();
    test::PrivatePortal portal;
    QString why;
    ASSERT_TRUE(portal.start(pipewire, {}, &why)) << why.toStdString();
    QByteArray said;

    auto source = std::make_shared<PortalScreenSource>();
    std::optional<ShareableContent> content;
    bool listed = false;
    source->getShareableContent(false, true, [&](std::optional<ShareableContent> c, const CaptureError&) {
        content = std::move(c);
        listed = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return listed; }));
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->windowsAvailable) << "the portal cannot list windows";
    EXPECT_TRUE(content->windows.empty());
    ASSERT_FALSE(content->displays.empty());

    auto capture = [&](int round) {
        SCOPED_TRACE(round);
        StreamConfiguration configuration;
        configuration.pixelFormat = PixelFormat::BGRA;
        auto stream = source->makeStream(ContentFilter::forDisplay(content->displays[0], {}, {}), configuration);
        auto frames = std::make_shared<Frames>();
        ASSERT_FALSE(stream->addStreamOutput(frames, CaptureOutputType::screen));
        stream->startCapture();
        const bool flowing = test::waitUntil([&] {
            std::lock_guard lock(frames->mutex);
            return frames->count >= 10 || !frames->error.isEmpty();
        }, 20000);
        said = portal.backEndOutput();
        if (!flowing) {
            // Nothing flows when no session manager linked our stream to the back end's node.
            std::string links;
            pipewire.run({"pw-link", "-l"}, &links);
            FAIL() << "frames " << frames->count << ", step "
                   << static_cast<int>(static_cast<PortalCaptureStream&>(*stream).step()) << "\n"
                   << said.toStdString() << "links:\n" << links << pipewire.logTail("wireplumber");
        }
        {
            std::lock_guard lock(frames->mutex);
            ASSERT_TRUE(frames->error.isEmpty()) << frames->error.toStdString();
            const PixelBuffer& frame = frames->last->imageBuffer;
            ASSERT_EQ(QSize(frame.width(), frame.height()), QSize(320, 240));
            const uint8_t* left = frame.plane(0) + 120 * frame.stride(0) + 40 * 4;
            const uint8_t* right = frame.plane(0) + 120 * frame.stride(0) + 280 * 4;
            EXPECT_GT(left[0], 240);  // blue
            EXPECT_LT(left[2], 15);
            EXPECT_LT(right[0], 15);  // yellow
            EXPECT_GT(right[1], 240);
            EXPECT_GT(right[2], 240);
        }
        bool stopped = false;
        stream->stopCapture([&](std::optional<CaptureError>) { stopped = true; });
        ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
    };
    capture(1);
    EXPECT_FALSE(source->restoreToken().isEmpty()) << "the portal gave a restore token";
    capture(2);
    said = portal.backEndOutput();
    EXPECT_TRUE(said.contains("select types=1 restore=no")) << said.toStdString();
    EXPECT_TRUE(said.contains("select types=1 restore=yes")) << "the second capture handed the token back\n"
                                                             << said.toStdString();
}

} // namespace
} // namespace lc
