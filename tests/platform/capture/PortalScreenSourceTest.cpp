// Capture through the real xdg-desktop-portal front end on a private session bus, with our test
// back end standing in for the desktop and a private PipeWire carrying its test patterns: the portal
// conversation, the grants, the cursor modes, the desktop's ends and the PipeWire stream all run for
// real.

#include "platform/capture/PortalCaptureStream.h"
#include "platform/capture/PortalScreenSource.h"
#include "PrivatePipeWire.h"
#include "PrivatePortal.h"
#include "TestUtil.h"
#include "X11TestWindows.h"

#include <gtest/gtest.h>

#include <QHash>

#include <atomic>
#include <mutex>

namespace lc {
namespace {

using Reason = CaptureError::Reason;

class Frames : public CaptureStreamOutput {
public:
    void streamDidOutputSample(const CaptureSample& sample) override
    {
        std::lock_guard lock(mutex);
        last = sample;
        ++count;
        if (error)
            ++afterEnd;
    }
    void streamDidOutputAudio(const SampleBuffer&) override {}
    void streamDidStopWithError(const CaptureError& e) override
    {
        std::lock_guard lock(mutex);
        error = e;
        ++ends;
    }
    std::optional<CaptureError> ended()
    {
        std::lock_guard lock(mutex);
        return error;
    }
    std::mutex mutex;
    std::optional<CaptureSample> last;
    std::optional<CaptureError> error;
    std::atomic<int> count{0};
    int ends = 0;
    int afterEnd = 0;
};

// The program's store of remembered grants, as a run keeps it (a new source is a new run).
class RememberingStore : public ShareGrantStore {
public:
    bool remembers(const CaptureDisplay& display) override { return display.name == remembered; }
    QString grant(const CaptureDisplay& display) override { return grants.value(display.name); }
    void setGrant(const CaptureDisplay& display, const QString& grant) override
    {
        if (grant.isEmpty())
            grants.remove(display.name);
        else
            grants.insert(display.name, grant);
    }
    QString remembered;
    QHash<QString, QString> grants;
};

CaptureDisplay monitor(const QString& name)
{
    return {1, name, QRect(0, 0, 320, 240), 1.0};
}

class PortalScreenSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = test::PrivatePortal::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        pipewire.applyToThisProcess();
    }
    void startPortal(const QStringList& arguments = {})
    {
        QString why;
        ASSERT_TRUE(portal.start(pipewire, arguments, &why)) << why.toStdString();
    }

    // A stream of `filter` started on `source`, with its output.
    struct Capture {
        std::shared_ptr<CaptureStream> stream;
        std::shared_ptr<Frames> frames = std::make_shared<Frames>();
        PortalCaptureStream::Step step() const { return static_cast<PortalCaptureStream&>(*stream).step(); }
    };
    Capture start(PortalScreenSource& source, const ContentFilter& filter, StreamConfiguration configuration = {})
    {
        configuration.pixelFormat = PixelFormat::BGRA;
        Capture capture;
        capture.stream = source.makeStream(filter, configuration);
        EXPECT_FALSE(capture.stream->addStreamOutput(capture.frames, CaptureOutputType::screen));
        capture.stream->startCapture();
        return capture;
    }
    // Waits for ten frames; fails with what the desktop's side said when none come.
    void expectFrames(Capture& capture)
    {
        const bool flowing = test::waitUntil([&] { return capture.frames->count >= 10 || capture.frames->ended(); }, 20000);
        if (!flowing || capture.frames->ended()) {
            // Nothing flows when no session manager linked our stream to the back end's node.
            std::string links;
            pipewire.run({"pw-link", "-l"}, &links);
            FAIL() << "frames " << capture.frames->count << ", step " << static_cast<int>(capture.step()) << ", ended: "
                   << (capture.frames->ended() ? capture.frames->ended()->description.toStdString() : "no") << "\n"
                   << portal.backEndOutput().toStdString() << "links:\n" << links << pipewire.logTail("wireplumber");
        }
    }
    static void stop(Capture& capture)
    {
        bool stopped = false;
        capture.stream->stopCapture([&](std::optional<CaptureError>) { stopped = true; });
        ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
    }
    // Pixel (x, y) of the last frame, as B, G, R.
    static std::array<int, 3> pixel(Capture& capture, int x, int y)
    {
        std::lock_guard lock(capture.frames->mutex);
        const PixelBuffer& frame = capture.frames->last->imageBuffer;
        const uint8_t* p = frame.plane(0) + y * frame.stride(0) + x * 4;
        return {p[0], p[1], p[2]};
    }
    static QSize lastSize(Capture& capture)
    {
        std::lock_guard lock(capture.frames->mutex);
        return QSize(capture.frames->last->imageBuffer.width(), capture.frames->last->imageBuffer.height());
    }

    test::PrivatePipeWire pipewire;
    test::PrivatePortal portal;
};

// The user's answer is kept for the display it was given for: the same display again goes without
// asking, another display or a window is asked for anew, and a window keeps its own size.
TEST_F(PortalScreenSourceTest, TheGrantServesTheDisplayItWasGivenForAndAWindowKeepsItsSize)
{
    ASSERT_NO_FATAL_FAILURE(startPortal());
    auto source = std::make_shared<PortalScreenSource>();
    const auto content = test::contentNow(*source);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->windowsAvailable) << "the portal cannot list windows";
    EXPECT_TRUE(content->windows.empty());
    ASSERT_FALSE(content->displays.empty());
    const CaptureDisplay display = content->displays[0];

    struct Round {
        const char* what;
        ContentFilter filter;
        const char* backEndHears;
    };
    const Round rounds[] = {
        {"the display, asked", ContentFilter::forDisplay(display, {}, {}), "select types=1 cursor=2 persist=1 restore=no"},
        {"the same display, not asked", ContentFilter::forDisplay(display, {}, {}), "select types=1 cursor=2 persist=1 restore=yes"},
        {"another display, asked", ContentFilter::forDisplay(monitor(QStringLiteral("OTHER-1")), {}, {}),
         "select types=1 cursor=2 persist=1 restore=no"},
        {"a window, asked and not kept", ContentFilter::forWindow(CaptureWindow{}), "select types=2 cursor=2 persist=0 restore=no"},
    };
    int selects = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        StreamConfiguration configuration;
        // What a window's capture is configured with: its frames still keep the window's size.
        configuration.width = 1920;
        configuration.height = 1200;
        if (round.filter.kind() == ContentFilter::Kind::display)
            configuration = {};
        Capture capture = start(*source, round.filter, configuration);
        ASSERT_NO_FATAL_FAILURE(expectFrames(capture));
        ++selects;
        ASSERT_TRUE(portal.waitForBackEnd("select ", selects));
        const QByteArray said = portal.backEndOutput();
        const QByteArray lastSelect = said.mid(said.lastIndexOf("select "));
        EXPECT_TRUE(lastSelect.startsWith(round.backEndHears)) << said.toStdString();
        if (round.filter.kind() == ContentFilter::Kind::window) {
            EXPECT_EQ(lastSize(capture), QSize(180, 240)) << "no bars around the window";
            EXPECT_EQ(capture.stream->contentSize(), QSize(180, 240));
            EXPECT_EQ(pixel(capture, 90, 40), (std::array<int, 3>{0, 0, 255}));   // red above
            EXPECT_EQ(pixel(capture, 90, 200), (std::array<int, 3>{0, 255, 0}));  // green below
        } else {
            EXPECT_EQ(lastSize(capture), QSize(320, 240));
            EXPECT_EQ(capture.stream->contentSize(), QSize());
            const auto left = pixel(capture, 40, 120);
            const auto right = pixel(capture, 280, 120);
            EXPECT_GT(left[0], 240); // blue
            EXPECT_LT(left[2], 15);
            EXPECT_LT(right[0], 15); // yellow
            EXPECT_GT(right[1], 240);
            EXPECT_GT(right[2], 240);
        }
        ASSERT_NO_FATAL_FAILURE(stop(capture));
        EXPECT_TRUE(portal.waitForBackEnd("closed-by-app", selects)) << "our stop closes the portal session";
    }
}

// The display the user chose to remember keeps its answer until the desktop revokes it, through the
// program's store: a new run (a new source on the same store) starts without asking.
TEST_F(PortalScreenSourceTest, TheRememberedDisplaysGrantOutlivesTheRunThroughTheStore)
{
    ASSERT_NO_FATAL_FAILURE(startPortal());
    auto store = std::make_shared<RememberingStore>();
    store->remembered = QStringLiteral("HDMI-A-1");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        auto source = std::make_shared<PortalScreenSource>();
        source->setShareGrantStore(store);
        Capture capture = start(*source, ContentFilter::forDisplay(monitor(store->remembered), {}, {}));
        ASSERT_NO_FATAL_FAILURE(expectFrames(capture));
        const QByteArray said = portal.backEndOutput();
        EXPECT_TRUE(said.mid(said.lastIndexOf("select ")).startsWith(run == 1 ? "select types=1 cursor=2 persist=2 restore=no"
                                                                              : "select types=1 cursor=2 persist=2 restore=yes"))
            << said.toStdString();
        ASSERT_EQ(store->grants.size(), 1) << "the new grant replaces the one used";
        EXPECT_FALSE(store->grants.value(store->remembered).isEmpty());
        ASSERT_NO_FATAL_FAILURE(stop(capture));
    }
}

// The desktop ends the cast: its "stop sharing" (Session::Closed), or the stream's node going away.
// Either ends the capture once, with the reason, and no picture follows.
TEST_F(PortalScreenSourceTest, TheDesktopEndingTheSessionOrTheStreamEndsTheCapture)
{
    ASSERT_NO_FATAL_FAILURE(startPortal());
    auto source = std::make_shared<PortalScreenSource>();
    const char* commands[] = {"close", "stop"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        Capture capture = start(*source, ContentFilter::forDisplay(monitor(QStringLiteral("HDMI-A-1")), {}, {}));
        ASSERT_NO_FATAL_FAILURE(expectFrames(capture));
        const qsizetype closedBefore = portal.backEndOutput().count("closed-by-app");
        portal.tellBackEnd(command);
        ASSERT_TRUE(test::waitUntil([&] { return capture.frames->ended().has_value(); }, 20000))
            << portal.backEndOutput().toStdString();
        EXPECT_EQ(capture.frames->ended()->reason, Reason::endedByDesktop) << capture.frames->ended()->description.toStdString();
        EXPECT_EQ(capture.step(), PortalCaptureStream::Step::ended);
        if (QByteArray(command) == "stop") {
            EXPECT_TRUE(portal.waitForBackEnd("closed-by-app", static_cast<int>(closedBefore) + 1))
                << "the session of a stream that ended is closed";
        }
        // The receiver is gone before the end is reported: nothing can follow it.
        std::lock_guard lock(capture.frames->mutex);
        EXPECT_EQ(capture.frames->ends, 1);
        EXPECT_EQ(capture.frames->afterEnd, 0);
    }
}

// The user cancels the desktop's dialog, or the desktop refuses: the capture ends with the reason in
// words, and the portal session is closed.
TEST_F(PortalScreenSourceTest, ACancelledOrRefusedDialogEndsTheCaptureWithTheReason)
{
    ASSERT_NO_FATAL_FAILURE(startPortal());
    auto source = std::make_shared<PortalScreenSource>();
    struct Row {
        const char* command;
        Reason reason;
        const char* words;
    };
    const Row rows[] = {
        {"cancel-next", Reason::cancelledByUser, "the user cancelled"},
        {"refuse-next", Reason::refusedByDesktop, "the desktop refused"},
    };
    int sessions = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        portal.tellBackEnd(row.command);
        Capture capture = start(*source, ContentFilter::forDisplay(monitor(QStringLiteral("HDMI-A-1")), {}, {}));
        ++sessions;
        ASSERT_TRUE(test::waitUntil([&] { return capture.frames->ended().has_value(); }, 20000))
            << portal.backEndOutput().toStdString();
        EXPECT_EQ(capture.frames->ended()->reason, row.reason);
        EXPECT_TRUE(capture.frames->ended()->description.contains(QLatin1String(row.words)))
            << capture.frames->ended()->description.toStdString();
        EXPECT_TRUE(portal.waitForBackEnd("closed-by-app", sessions));
        EXPECT_EQ(capture.frames->count, 0);
    }
}

// The cursor mode is one the desktop offers: drawn in where it can be, else hidden, and a desktop
// that offers only hidden (or only metadata) still casts.
TEST_F(PortalScreenSourceTest, TheCursorModeIsOneTheDesktopOffers)
{
    struct Row {
        uint offered;
        uint asked;
    };
    for (const Row row : {Row{1, 1}, Row{4, 4}, Row{5, 1}, Row{7, 2}})
        EXPECT_EQ(PortalScreenSource::cursorModeFor(row.offered), row.asked) << row.offered;
    EXPECT_EQ(PortalScreenSource::cursorModeFor(0), 0u) << "none named: the portal picks";

    ASSERT_NO_FATAL_FAILURE(startPortal({QStringLiteral("--cursor-modes=1")}));
    auto source = std::make_shared<PortalScreenSource>();
    Capture capture = start(*source, ContentFilter::forDisplay(monitor(QStringLiteral("HDMI-A-1")), {}, {}));
    ASSERT_NO_FATAL_FAILURE(expectFrames(capture));
    EXPECT_TRUE(portal.backEndOutput().contains("select types=1 cursor=1 ")) << portal.backEndOutput().toStdString();
    ASSERT_NO_FATAL_FAILURE(stop(capture));
}

} // namespace
} // namespace lc
