// Capture through the real xdg-desktop-portal front end on a private session bus, with our test
// back end choosing the screen and a private PipeWire carrying its test pattern: the portal
// conversation, the restore token and the PipeWire stream all run for real.

#include "platform/capture/PortalCaptureStream.h"
#include "platform/capture/PortalScreenSource.h"
#include "PrivatePipeWire.h"
#include "TestUtil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace lc {
namespace {

const char* kFrontEnd = "/usr/libexec/xdg-desktop-portal";
const QString kBackEndName = QStringLiteral("org.freedesktop.impl.portal.desktop.lctest");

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

QProcessEnvironment environmentOf(const test::PrivatePipeWire& pipewire, const QString& portalDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : pipewire.clientEnvironment())
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portalDir);
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("lctest"));
    return env;
}

void endProcess(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

TEST(PortalScreenSourceTest, PortalDeliversTheTestPatternAndKeepsTheRestoreToken)
{
    if (!QFile::exists(QString::fromLatin1(kFrontEnd)))
        GTEST_SKIP() << "xdg-desktop-portal is not installed (scripts/deps installs it)";
    test::PrivatePipeWire pipewire;
    LC_START_PRIVATE_PIPEWIRE(pipewire);
    pipewire.applyToThisProcess();
    QTemporaryDir portalDir;
    test::writeFile(portalDir, QStringLiteral("lctest.portal"),
                    "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.lctest\n"
                    "Interfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=lctest\n");
    const auto env = environmentOf(pipewire, portalDir.path());

    // The back end owns its name before the front end starts, or the front end finds no screen cast.
    QProcess backEnd;
    backEnd.setProcessEnvironment(env);
    backEnd.setProcessChannelMode(QProcess::SeparateChannels);
    backEnd.start(QStringLiteral(LC_TEST_PORTAL), {kBackEndName});
    QByteArray said;
    ASSERT_TRUE(test::waitUntil([&] {
        backEnd.waitForReadyRead(10);
        said += backEnd.readAllStandardOutput();
        return said.contains("ready ");
    }, 20000)) << said.toStdString() << backEnd.readAllStandardError().toStdString();

    QProcess frontEnd;
    frontEnd.setProcessEnvironment(env);
    frontEnd.setProcessChannelMode(QProcess::ForwardedChannels);
    frontEnd.start(QString::fromLatin1(kFrontEnd), {QStringLiteral("--replace")});
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(test::waitUntil([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value();
    }, 20000));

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
        said += backEnd.readAllStandardOutput();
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
    said += backEnd.readAllStandardOutput();
    EXPECT_TRUE(said.contains("select types=1 restore=no")) << said.toStdString();
    EXPECT_TRUE(said.contains("select types=1 restore=yes")) << "the second capture handed the token back\n"
                                                             << said.toStdString();
    endProcess(frontEnd);
    endProcess(backEnd);
}

} // namespace
} // namespace lc
