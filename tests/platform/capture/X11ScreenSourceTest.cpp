// The X11 back end against a real X server with a window manager (scripts/test starts Xvfb and
// openbox) and real programs: what it lists, and the pixels it captures.

#include "platform/capture/FrameConverter.h"
#include "platform/capture/X11ScreenSource.h"
#include "TestUtil.h"
#include "TestXClient.h"
#include "X11TestWindows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Xlib's macros (Bool, Status) must come after every Qt header.
#include "platform/x11/X11Support.h"

namespace lc {
namespace {

#define LC_REQUIRE_X11(...)                                                          \
    do {                                                                             \
        const QString why = test::x11CaptureUnavailable({__VA_ARGS__});              \
        if (!why.isEmpty())                                                          \
            GTEST_SKIP() << why.toStdString();                                       \
    } while (false)

// Keeps the last sample a stream delivered.
class LastSample : public CaptureStreamOutput {
public:
    void streamDidOutputSample(const CaptureSample& sample) override
    {
        std::lock_guard lock(mutex);
        last = sample;
        ++count;
        if (stopReported)
            ++afterStop;
    }
    void streamDidOutputAudio(const SampleBuffer&) override {}
    void streamDidStopWithError(const CaptureError&) override { stopped = true; }
    std::mutex mutex;
    std::optional<CaptureSample> last;
    std::atomic<int> count{0};
    std::atomic<bool> stopped{false};
    // Samples that came once the stop had been reported.
    std::atomic<bool> stopReported{false};
    std::atomic<int> afterStop{0};
};

std::array<int, 4> bgraAt(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.plane(0) + static_cast<size_t>(y) * frame.stride(0) + static_cast<size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(X11ScreenSourceTest, X11ListsTheMonitorAndTheRealWindowsWithTheirApplications)
{
    LC_REQUIRE_X11("xterm", "xlogo");
    X11ScreenSource source;
    test::X11TestWindow xterm(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("lc capture shell")});
    const QString logoTitle = test::uniqueTitle(QStringLiteral("lc-logo"));
    test::X11TestWindow xlogo(QStringLiteral("xlogo"), {QStringLiteral("-title"), logoTitle}, logoTitle);
    const auto term = xterm.waitForWindow(source);
    const auto logo = xlogo.waitForWindow(source);
    ASSERT_TRUE(term) << "xterm's window was never listed";
    ASSERT_TRUE(logo) << "xlogo's window was never listed";

    const auto content = test::contentNow(source);
    ASSERT_TRUE(content);
    ASSERT_FALSE(content->displays.empty());
    EXPECT_EQ(content->displays[0].frame, QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(content->displays[0].name.isEmpty());
    EXPECT_TRUE(content->windowsAvailable);

    EXPECT_EQ(term->title, QStringLiteral("lc capture shell"));
    EXPECT_EQ(term->owningApplication->bundleIdentifier, QStringLiteral("debian-xterm.desktop"));
    EXPECT_EQ(term->owningApplication->applicationName, QStringLiteral("XTerm"));
    EXPECT_TRUE(term->isOnScreen);
    // No desktop file names xlogo: its window class stands in.
    EXPECT_EQ(logo->owningApplication->bundleIdentifier, QStringLiteral("XLogo"));
    EXPECT_EQ(logo->owningApplication->applicationName, QStringLiteral("XLogo"));
    bool listedApp = false;
    for (const auto& app : content->applications)
        listedApp = listedApp || app.processID == xterm.processId();
    EXPECT_TRUE(listedApp);
}

// Listing asks RandR for the monitors on the source's thread while the application removes extended
// displays left behind on a connection of its own, which it then closes: the two once met inside Xlib's
// extension bookkeeping and corrupted the heap (scripts/test runs this under glibc's checking allocator too).
TEST(X11ScreenSourceTest, X11ListsWhileAnotherThreadOpensAndClosesConnections)
{
    LC_REQUIRE_X11();
    for (int round = 0; round < 150; ++round) {
        // A new source each round: its first listing opens its connection and meets RandR for the first time.
        X11ScreenSource source;
        bool answered = false;
        bool listed = false;
        source.getShareableContent(false, true, [&](std::optional<ShareableContent> content, const CaptureError&) {
            listed = content && !content->displays.empty();
            answered = true;
        });
        while (!answered) {
            EXPECT_EQ(source.removeStaleVirtualDisplays(QStringLiteral("lc-no-such-display")), 0);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(listed) << "round " << round;
    }
}

TEST(X11ScreenSourceTest, X11CapturesAWindowsOwnPixelsAndTheDisplay)
{
    // A desktop of the test's own: a window of another test can never lie over the red one.
    test::PrivateCaptureDesktop desktop;
    const QString why = desktop.start({QStringLiteral("xlogo")});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    X11ScreenSource source;
    // A window of one colour, background and drawing alike, red unlike blue so that a swap of the two shows.
    const QString title = test::uniqueTitle(QStringLiteral("lc-red"));
    test::X11TestWindow logo(QStringLiteral("xlogo"),
                             {QStringLiteral("-title"), title, QStringLiteral("-geometry"), QStringLiteral("200x150+40+40"),
                              QStringLiteral("-bg"), QStringLiteral("#e03020"), QStringLiteral("-fg"), QStringLiteral("#e03020")},
                             title);
    const auto window = logo.waitForWindow(source);
    ASSERT_TRUE(window);

    struct Row {
        const char* name;
        ContentFilter filter;
        QSize size;
    };
    const CaptureDisplay display = test::contentNow(source)->displays.at(0);
    const Row rows[] = {
        {"window", ContentFilter::forWindow(*window), window->frame.size()},
        {"display at half size", ContentFilter::forDisplay(display, {}, {}), display.frame.size() / 2},
    };
    std::vector<std::shared_ptr<LastSample>> stoppedOutputs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StreamConfiguration configuration;
        configuration.pixelFormat = PixelFormat::BGRA;
        configuration.width = row.size.width();
        configuration.height = row.size.height();
        configuration.minimumFrameIntervalRate = 30;
        auto stream = source.makeStream(row.filter, configuration);
        auto output = std::make_shared<LastSample>();
        ASSERT_FALSE(stream->addStreamOutput(output, CaptureOutputType::screen));
        stream->startCapture();
        ASSERT_TRUE(test::waitUntil([&] { return output->count >= 1; }, 10000));
        bool stopped = false;
        stream->stopCapture([&](std::optional<CaptureError> error) {
            EXPECT_FALSE(error);
            output->stopReported = true;
            stopped = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return stopped; }));

        std::lock_guard lock(output->mutex);
        const PixelBuffer& frame = output->last->imageBuffer;
        EXPECT_EQ(QSize(frame.width(), frame.height()), row.size);
        // The window's middle in this frame.
        const QRect inFrame = row.filter.kind() == ContentFilter::Kind::window
                                  ? QRect(QPoint(0, 0), window->frame.size())
                                  : QRect(window->frame.topLeft() / 2, window->frame.size() / 2);
        const auto px = bgraAt(frame, inFrame.center().x(), inFrame.center().y());
        EXPECT_NEAR(px[0], 0x20, 8) << "blue";
        EXPECT_NEAR(px[1], 0x30, 8) << "green";
        EXPECT_NEAR(px[2], 0xe0, 8) << "red";
        stoppedOutputs.push_back(output);
    }
    // The capture and conversion threads have ended when the stop is reported: no stream delivered a
    // sample after it, while the later rows' streams started and delivered theirs.
    for (const auto& output : stoppedOutputs)
        EXPECT_EQ(output->afterStop, 0) << "no sample after the stop";
}

// The server hands the number of a window that has gone to a new one. A display stream that shows only
// the windows its filter names must not show a window made after the filter's list was read under the
// number of one on the list, until a list read after it names that window.
TEST(X11ScreenSourceTest, X11AWindowMadeAfterTheListUnderAListedNumberStaysHiddenUntilAListNamesIt)
{
    test::PrivateCaptureDesktop desktop;
    const QString why = desktop.start({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    X11ScreenSource source;
    const QRect area(100, 100, 400, 300);
    const QPoint middle = area.center();
    std::optional<test::TestXClient> listed;
    listed.emplace(QStringList {test::xclientWindow("main", "LcListed", area, {}, QStringLiteral("ffffff"))});
    ASSERT_TRUE(listed->waitReady());
    const quint32 number = listed->id("main");
    // Wait for the window manager to have placed it, so that the next one lands where it did.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto content = test::contentNow(source);
        return content && std::any_of(content->windows.begin(), content->windows.end(),
                                      [&](const CaptureWindow& w) { return w.windowID == number && w.isOnScreen; });
    }, 10000));

    const CaptureDisplay display = test::contentNow(source)->displays.at(0);
    ContentFilter filter = ContentFilter::forDisplay(display, {}, {});
    filter.setShownWindowIDs({number}, captureClockNowNs());
    StreamConfiguration configuration;
    configuration.pixelFormat = PixelFormat::BGRA;
    configuration.width = display.frame.width();
    configuration.height = display.frame.height();
    configuration.minimumFrameIntervalRate = 30;
    auto stream = source.makeStream(filter, configuration);
    auto output = std::make_shared<LastSample>();
    ASSERT_FALSE(stream->addStreamOutput(output, CaptureOutputType::screen));
    stream->startCapture();
    auto middleNow = [&] {
        std::lock_guard lock(output->mutex);
        return output->last ? bgraAt(output->last->imageBuffer, middle.x(), middle.y()) : std::array<int, 4> {};
    };
    ASSERT_TRUE(test::waitUntil([&] { return middleNow()[1] > 200; }, 10000)) << "the listed window shows";

    // The listed program ends; the next to connect gets its slot, and its window the same number.
    listed.reset();
    ASSERT_TRUE(test::waitUntil([&] {
        const auto content = test::contentNow(source);
        return content && std::none_of(content->windows.begin(), content->windows.end(),
                                       [&](const CaptureWindow& w) { return w.windowID == number; });
    }, 10000));
    test::TestXClient unlisted({test::xclientWindow("main", "LcUnlisted", area, {}, QStringLiteral("00ff00"))});
    ASSERT_TRUE(unlisted.waitReady());
    ASSERT_EQ(unlisted.id("main"), number) << "the server did not hand the number out again";
    auto green = [](const std::array<int, 4>& px) { return px[1] > 200 && px[2] < 50; };
    const int from = output->count;
    bool shown = false;
    ASSERT_TRUE(test::waitUntil([&] {
        shown = shown || green(middleNow());
        return output->count >= from + 30;
    }, 20000));
    EXPECT_FALSE(shown) << "a frame shows the new window under the listed number";

    // A list read after it names the window: it shows.
    filter.setShownWindowIDs({number}, captureClockNowNs());
    bool updated = false;
    stream->updateContentFilter(filter, [&](std::optional<CaptureError>) { updated = true; });
    ASSERT_TRUE(test::waitUntil([&] { return updated; }));
    EXPECT_TRUE(test::waitUntil([&] { return green(middleNow()); }, 10000)) << "the window named by the newer list shows";

    bool stopped = false;
    stream->stopCapture([&](std::optional<CaptureError>) { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
}

// The stream converts one picture while it grabs the next into its other image. Every picture
// handed out must be one whole grab: here a client paints the whole screen red and blue in turn, one
// request each (the server carries out a request whole, so a grab sees one colour), while the stream
// runs flat out; a picture of two colours would be a grab written into a picture in conversion.
TEST(X11ScreenSourceTest, X11HandsOutWholeGrabsWhileTheScreenChangesUnderAFlatOutStream)
{
    test::PrivateCaptureDesktop desktop;
    const QString why = desktop.start({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    X11ScreenSource source;
    const CaptureDisplay display = test::contentNow(source)->displays.at(0);

    class WholeColours : public CaptureStreamOutput {
    public:
        void streamDidOutputSample(const CaptureSample& sample) override
        {
            const PixelBuffer& frame = sample.imageBuffer;
            const auto top = bgraAt(frame, frame.width() / 2, 0);
            bool whole = true;
            for (int y : {frame.height() / 4, frame.height() / 2, frame.height() - 1})
                whole = whole && bgraAt(frame, frame.width() / 2, y) == top && bgraAt(frame, 0, y) == top;
            if (!whole)
                ++mixed;
            ++count;
        }
        void streamDidOutputAudio(const SampleBuffer&) override {}
        void streamDidStopWithError(const CaptureError&) override {}
        std::atomic<int> count{0};
        std::atomic<int> mixed{0};
    };

    std::atomic<bool> painting{true};
    std::thread painter([&] {
        Display* x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        const Window root = DefaultRootWindow(x);
        GC gc = XCreateGC(x, root, 0, nullptr);
        for (unsigned long colour = 0xff0000; painting; colour = colour == 0xff0000 ? 0x0000ff : 0xff0000) {
            XSetForeground(x, gc, colour);
            XFillRectangle(x, root, gc, 0, 0, static_cast<unsigned>(display.frame.width()),
                           static_cast<unsigned>(display.frame.height()));
            XSync(x, False);
        }
        XFreeGC(x, gc);
        XCloseDisplay(x);
    });

    StreamConfiguration configuration;
    configuration.pixelFormat = PixelFormat::BGRA;
    configuration.minimumFrameIntervalRate = 1000;
    auto stream = source.makeStream(ContentFilter::forDisplay(display, {}, {}), configuration);
    auto output = std::make_shared<WholeColours>();
    ASSERT_FALSE(stream->addStreamOutput(output, CaptureOutputType::screen));
    stream->startCapture();
    EXPECT_TRUE(test::waitUntil([&] { return output->count >= 300; }, 30000));
    bool stopped = false;
    stream->stopCapture([&](std::optional<CaptureError>) { stopped = true; });
    EXPECT_TRUE(test::waitUntil([&] { return stopped; }));
    painting = false;
    painter.join();
    EXPECT_EQ(output->mixed, 0) << "of " << output->count << " pictures";
}

struct ColourRow {
    const char* name;
    uint8_t b, g, r;
    int y, u, v;
};

TEST(FrameConverterTest, ConvertsKnownColoursToVideoRangeYuv)
{
    const ColourRow rows[] = {
        {"white", 255, 255, 255, 235, 128, 128},
        {"black", 0, 0, 0, 16, 128, 128},
        {"red", 0, 0, 255, 81, 90, 240},
        {"green", 0, 255, 0, 145, 54, 34},
        {"blue", 255, 0, 0, 41, 240, 110},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> pixels(64 * 32 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = row.b;
            pixels[i + 1] = row.g;
            pixels[i + 2] = row.r;
        }
        FrameConverter converter;
        for (PixelFormat format : {PixelFormat::I420, PixelFormat::NV12}) {
            const PixelBuffer out = converter.convert(pixels.data(), 64 * 4, 64, 32, SourcePixelLayout::BGRX, 32, 16, format);
            ASSERT_TRUE(out.isValid());
            EXPECT_NEAR(out.plane(0)[5], row.y, 2);
            const int u = format == PixelFormat::I420 ? out.plane(1)[3] : out.plane(1)[6];
            const int v = format == PixelFormat::I420 ? out.plane(2)[3] : out.plane(1)[7];
            EXPECT_NEAR(u, row.u, 2);
            EXPECT_NEAR(v, row.v, 2);
        }
    }
}

TEST(FrameConverterTest, FittedPicturesKeepTheirShapeBetweenBlackBars)
{
    std::vector<uint8_t> white(100 * 100 * 4, 255);
    FrameConverter converter;
    const PixelBuffer out = converter.convertFitted(white.data(), 400, 100, 100, SourcePixelLayout::BGRX, 200, 100,
                                                    PixelFormat::I420);
    ASSERT_TRUE(out.isValid());
    EXPECT_EQ(out.plane(0)[10], 0) << "left bar";
    EXPECT_NEAR(out.plane(0)[100], 235, 2) << "middle";
    EXPECT_EQ(out.plane(0)[190], 0) << "right bar";
    EXPECT_FALSE(converter.convert(white.data(), 400, 100, 100, SourcePixelLayout::BGRX, 1, 1, PixelFormat::I420).isValid());
}

// The trap reports the errors of the requests made while it is alive, whether the request has a reply
// or not, and asks the server for nothing more when every request was already answered: the capture
// loop's grab has a reply, and a second round trip per frame would cost as much as the grab's own.
TEST(X11ErrorTrapTest, ReportsEachRequestsErrorAndSyncsOnlyWhatIsUnanswered)
{
    LC_REQUIRE_X11();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window missing = 0x7ffffff0; // no client owns ids this high

    struct Case {
        const char* what;
        std::function<void()> request;
        int error;
        bool roundTripNeeded;
    };
    const std::vector<Case> cases = {
        {"a request without a reply, failing", [&] { XMapWindow(display, missing); }, BadWindow, true},
        {"a request with a reply, failing",
         [&] {
             XWindowAttributes attributes;
             XGetWindowAttributes(display, missing, &attributes);
         },
         BadWindow, false},
        {"a request with a reply, answered",
         [&] {
             XWindowAttributes attributes;
             XGetWindowAttributes(display, DefaultRootWindow(display), &attributes);
         },
         Success, false},
        {"a request without a reply, succeeding", [&] { XNoOp(display); }, Success, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x11::ErrorTrap trap(display);
        c.request();
        const unsigned long before = NextRequest(display);
        EXPECT_EQ(trap.sync(), c.error);
        // A sync is one request (GetInputFocus) of its own.
        EXPECT_EQ(NextRequest(display) - before, c.roundTripNeeded ? 1u : 0u);
    }
    XCloseDisplay(display);
}

} // namespace
} // namespace lc
