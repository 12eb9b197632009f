// The extended display of a screen cast: the description it is made from, the wait until the screen
// source lists it, the end of that wait on stop, and, on an Xorg server with the dummy driver, a real
// output with a CRTC under a monitor of its own: the pointer and the board's touches enter it, a
// window moved onto it is captured, it is replaced, switched off with the screen size restored, and
// cleaned up by the real executable after a run that could not remove it. An X server without a
// spare output says why and adds nothing.

#include "app/capture/ScreenRecorder.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/capture/PortalScreenSource.h"
#include "app/channel/MouseAction.h"
#include "platform/capture/X11ScreenSource.h"
#include "platform/capture/X11VirtualDisplay.h"
#include "platform/input/X11InputInjector.h"
#include "platform/foundation/NotificationCenter.h"
#include "PrivateXorg.h"
#include "PrivatePipeWire.h"
#include "PrivatePortal.h"
#include "PrivateXServer.h"
#include "RealApplication.h"
#include "SentFrames.h"
#include "TestUtil.h"
#include "X11TestWindows.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lc {
namespace {

const QString kName = QString::fromLatin1(ScreenRecorder::kExtendedDisplayName);
const QStringList kOnlyTheMainOutput{QStringLiteral("DUMMY0 1920x1080+0+0")};

void chooseExtendedDisplay()
{
    HomeManger::shared().mirrorContentType = MirrorContentType::screen;
    HomeManger::shared().currentMirrorContent = MirrorContent(QStringLiteral("Extend"), 0, QImage());
}

struct ClosedCasts {
    int count = 0;
    ClosedCasts()
    {
        NotificationCenter::defaultCenter().addObserver(this, notifications::kCloseCastView,
                                                        [this](const Notification&) { ++count; });
    }
    ~ClosedCasts() { NotificationCenter::defaultCenter().removeObserver(this); }
};

bool stopAndWait(ScreenRecorder& recorder)
{
    bool stopped = false;
    recorder.stop([&] { stopped = true; });
    return test::waitUntil([&] { return stopped; });
}

struct DescriptorRow {
    QSizeF frame;
    quint32 wide;
    quint32 high;
};

TEST(ExtendedDisplayTest, DescriptorTakesTheWholePointsOfTheSourceScreen)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DescriptorRow rows[] = {
        {{1440, 900}, 1440, 900},
        {{1512.5, 982.5}, 1512, 982},
        {{-1, 900}, 0, 900},
        {{nan, 5e10}, 0, std::numeric_limits<quint32>::max()},
    };
    for (const DescriptorRow& row : rows) {
        const auto d = ScreenRecorder::virtualDisplayDescriptor(row.frame, {508, 286});
        EXPECT_EQ(d.name, kName);
        EXPECT_EQ(d.maxPixelsWide, row.wide) << row.frame.width();
        EXPECT_EQ(d.maxPixelsHigh, row.high) << row.frame.height();
        EXPECT_EQ(d.sizeInMillimeters, QSizeF(508, 286));
        EXPECT_EQ(d.productID, 0x1234u);
        EXPECT_EQ(d.vendorID, 0x3456u);
        EXPECT_EQ(d.serialNum, 1u);
        EXPECT_EQ(d.hiDPI, 2);
        ASSERT_EQ(d.modes.size(), 2u);
        EXPECT_EQ(d.modes[0], (VirtualDisplayMode{row.wide, row.high, 60.0}));
        EXPECT_EQ(d.modes[1], (VirtualDisplayMode{row.wide, row.high, 30.0}));
    }
}

class ExtendedDisplayFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HomeManger::resetShared();
        chooseExtendedDisplay();
        recorder = ScreenRecorder::create(source);
    }
    void TearDown() override
    {
        stopAndWait(*recorder);
        HomeManger::resetShared();
    }
    std::shared_ptr<FakeScreenSource> source = std::make_shared<FakeScreenSource>();
    std::shared_ptr<ScreenRecorder> recorder;
};

TEST_F(ExtendedDisplayFakeTest, CaptureStartsOnlyOnceTheDisplayIsListed)
{
    test::ManualClockScope scope;
    ManualClock& clock = scope.clock;
    source->setVirtualDisplayListedAfter(2);
    ASSERT_TRUE(recorder->createScreen({1440, 900}, {300, 200}));
    ASSERT_TRUE(test::waitUntil([&] { return recorder->virtualDisplayChecks() == 1 && clock.pendingTimers() > 0; }));
    EXPECT_FALSE(recorder->isRunning());
    EXPECT_TRUE(source->streams().empty());
    clock.advance(ScreenRecorder::kVirtualDisplayCheckInterval);
    ASSERT_TRUE(test::waitUntil([&] { return recorder->virtualDisplayChecks() == 2 && clock.pendingTimers() > 0; }));
    EXPECT_TRUE(source->streams().empty());
    clock.advance(ScreenRecorder::kVirtualDisplayCheckInterval);
    ASSERT_TRUE(test::waitUntil([&] { return source->lastStream() && source->lastStream()->isStarted(); }));
    EXPECT_EQ(recorder->virtualDisplayChecks(), 3);
    ASSERT_TRUE(recorder->selectedDisplay());
    EXPECT_EQ(recorder->selectedDisplay()->name, kName);
    EXPECT_EQ(source->lastStream()->filter().display().frame.size(), QSize(1440, 900));

    ASSERT_TRUE(stopAndWait(*recorder));
    EXPECT_EQ(source->virtualDisplayCount(), 0);
    EXPECT_FALSE(recorder->hasVirtualDisplay());
}

TEST_F(ExtendedDisplayFakeTest, StopEndsTheChecksAndASecondCreateLeavesOneDisplay)
{
    test::ManualClockScope scope;
    ManualClock& clock = scope.clock;
    source->setVirtualDisplayListedAfter(-1);
    ASSERT_TRUE(recorder->createScreen({1920, 1080}, {508, 286}));
    ASSERT_TRUE(recorder->createScreen({1280, 720}, {508, 286}));
    EXPECT_EQ(source->virtualDisplayCount(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingTimers() == 1; }));
    ASSERT_TRUE(stopAndWait(*recorder));
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(recorder->isCheckingScreen());
    EXPECT_EQ(source->virtualDisplayCount(), 0);
    const int requests = source->contentRequests();
    clock.advance(ScreenRecorder::kVirtualDisplayCheckInterval * 3);
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(source->contentRequests(), requests);
}

TEST_F(ExtendedDisplayFakeTest, ADisplayNeverListedEndsTheCastAfterABoundedWait)
{
    test::ManualClockScope scope;
    ManualClock& clock = scope.clock;
    ClosedCasts closed;
    source->setVirtualDisplayListedAfter(-1);
    ASSERT_TRUE(recorder->createScreen({1920, 1080}, {508, 286}));
    for (int check = 1; check < ScreenRecorder::kVirtualDisplayMaxChecks; ++check) {
        ASSERT_TRUE(test::waitUntil([&] { return clock.pendingTimers() == 1; })) << check;
        clock.advance(ScreenRecorder::kVirtualDisplayCheckInterval);
    }
    ASSERT_TRUE(test::waitUntil([&] { return closed.count == 1; }));
    EXPECT_FALSE(recorder->hasVirtualDisplay());
    EXPECT_EQ(source->virtualDisplayCount(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_TRUE(source->streams().empty());
}

TEST_F(ExtendedDisplayFakeTest, AnUnavailableDesktopClosesTheCastWithItsReason)
{
    ClosedCasts closed;
    source->setVirtualDisplayUnavailable(QStringLiteral("no monitors here"));
    EXPECT_FALSE(recorder->createScreen({1920, 1080}, {508, 286}));
    EXPECT_EQ(closed.count, 1);
    EXPECT_EQ(source->virtualDisplayUnavailableReason(), QStringLiteral("no monitors here"));
}

// Xorg with the dummy driver: DISPLAY points at it for this test program's own X connections.
class ExtendedDisplayX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xorg.start())
            GTEST_SKIP() << "no Xorg with the dummy driver here";
        previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", xorg.display().toUtf8());
        HomeManger::resetShared();
        chooseExtendedDisplay();
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        qputenv("DISPLAY", previousDisplay);
        HomeManger::resetShared();
    }
    int ourMonitors() const
    {
        int count = 0;
        for (const QString& line : xorg.monitors())
            count += line.contains(kName);
        return count;
    }

    test::PrivateXorg xorg;
    QByteArray previousDisplay;
};

TEST_F(ExtendedDisplayX11Test, X11MonitorIsCapturedReplacedAndRemovedWithTheScreenRestored)
{
    auto source = std::make_shared<X11ScreenSource>();
    auto recorder = ScreenRecorder::create(source);
    ASSERT_EQ(xorg.screenSize(), QSize(1920, 1080));

    ASSERT_TRUE(recorder->createScreen({1280, 720}, {338, 190}));
    EXPECT_EQ(ourMonitors(), 1) << xorg.monitors().join('\n').toStdString();
    EXPECT_TRUE(xorg.monitors().join('\n').contains(kName + " 1280/338x720/190+1920+0"));
    const auto* made = dynamic_cast<const X11VirtualDisplay*>(recorder->virtualDisplay());
    ASSERT_TRUE(made);
    EXPECT_EQ(xorg.enabledOutputs(), kOnlyTheMainOutput + QStringList{made->outputName() + " 1280x720+1920+0"});
    EXPECT_EQ(xorg.screenSize(), QSize(3200, 1080));
    ASSERT_TRUE(test::waitUntil([&] { return recorder->isRunning() && recorder->captureEngine().stream() != nullptr; }, 20000));
    ASSERT_TRUE(recorder->selectedDisplay());
    EXPECT_EQ(recorder->selectedDisplay()->name, kName);
    EXPECT_EQ(recorder->selectedDisplay()->frame, QRect(1920, 0, 1280, 720));

    // A second one replaces the first.
    ASSERT_TRUE(recorder->createScreen({1920, 1080}, {508, 286}));
    EXPECT_EQ(ourMonitors(), 1);
    EXPECT_EQ(xorg.screenSize(), QSize(3840, 1080));

    ASSERT_TRUE(stopAndWait(*recorder));
    EXPECT_EQ(ourMonitors(), 0);
    EXPECT_EQ(xorg.monitors().size(), 1);
    EXPECT_EQ(xorg.enabledOutputs(), kOnlyTheMainOutput);
    EXPECT_EQ(xorg.screenSize(), QSize(1920, 1080));
}

TEST_F(ExtendedDisplayX11Test, X11MonitorLeftByAKilledRunIsRemovedAtTheNextLaunchAndOnExit)
{
    // A run that ends without its clean-up: the monitor and the grown screen stay on the server.
    auto source = std::make_shared<X11ScreenSource>();
    QString reason;
    auto leaked = source->createVirtualDisplay(ScreenRecorder::virtualDisplayDescriptor({1920, 1080}, {508, 286}), &reason);
    ASSERT_TRUE(leaked) << reason.toStdString();
    [[maybe_unused]] VirtualDisplay* lost = leaked.release();
    ASSERT_EQ(ourMonitors(), 1);
    ASSERT_EQ(xorg.screenSize(), QSize(3840, 1080));

    QTemporaryDir home;
    test::RealApplication app(home.path(), test::RealApplication::Launch().onDisplay(xorg.display()));
    ASSERT_TRUE(app.waitForOutput("removed 1 extended display(s) left behind")) << app.output().toStdString();
    EXPECT_EQ(ourMonitors(), 0);
    EXPECT_EQ(xorg.enabledOutputs(), kOnlyTheMainOutput);
    EXPECT_EQ(xorg.screenSize(), QSize(1920, 1080));
    ASSERT_TRUE(app.waitForOutput("main window shown"));

    // One made while the program runs is gone when it quits.
    auto again = source->createVirtualDisplay(ScreenRecorder::virtualDisplayDescriptor({1920, 1080}, {508, 286}), &reason);
    ASSERT_TRUE(again);
    [[maybe_unused]] VirtualDisplay* lostAgain = again.release();
    ASSERT_EQ(xorg.enabledOutputs().size(), 2);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    EXPECT_EQ(ourMonitors(), 0);
    EXPECT_EQ(xorg.enabledOutputs(), kOnlyTheMainOutput);
    EXPECT_EQ(xorg.screenSize(), QSize(1920, 1080));
}

// "x:<x> y:<y>" as xdotool reads the pointer.
QString pointer(const test::PrivateXorg& xorg)
{
    return xorg.run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}).value_or(QString()).section(' ', 0, 1);
}

TEST_F(ExtendedDisplayX11Test, X11PointerTouchesAndAWindowMovedThereReachTheExtendedDisplay)
{
    if (!xorg.startWindowManager())
        GTEST_SKIP() << "no openbox here (scripts/deps installs it)";
    if (const QString why = test::x11CaptureUnavailable({"xterm", "xdotool"}); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    auto source = std::make_shared<X11ScreenSource>();
    auto recorder = ScreenRecorder::create(source);
    // Inside the extended display, where the window will be moved to; in pixels of its frames.
    const QRect watched(200, 220, 120, 60);
    test::SentFrames sent({watched});
    recorder->videoSource = sent.source;
    ASSERT_TRUE(recorder->createScreen({1280, 720}, {338, 190}));
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() > 0; }, 20000));
    EXPECT_EQ(sent.lastSize(), QSize(1280, 720));
    EXPECT_LT(sent.last().at(0), 40.0) << "the empty display is dark";

    // The pointer goes where XTest sends it, and so does a touch from the board.
    X11InputInjector injector(xorg.display().toLatin1());
    injector.moveCursor({2500, 300});
    EXPECT_TRUE(test::waitUntil([&] { return pointer(xorg) == QLatin1String("x:2500 y:300"); })) << pointer(xorg).toStdString();
    MouseAction mouse(&injector);
    mouse.handle(3150, 700, TouchAction::hover);
    EXPECT_TRUE(test::waitUntil([&] { return pointer(xorg) == QLatin1String("x:3150 y:700"); })) << pointer(xorg).toStdString();

    // A white window moved onto it shows in its frames.
    test::X11TestWindow term("xterm", {"-geometry", "40x10+100+100", "-bg", "white", "-T", test::uniqueTitle("lc-extended")});
    const auto window = term.waitForWindow(*source, 30000);
    ASSERT_TRUE(window);
    ASSERT_TRUE(xorg.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(window->windowID),
                                                     QStringLiteral("2100"), QStringLiteral("200")}));
    ASSERT_TRUE(test::waitUntil([&] { return sent.last().at(0) > 150.0; }, 20000)) << sent.last().at(0);
    const auto moved = term.waitForWindow(*source);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(QRect(1920, 0, 1280, 720).contains(moved->frame)) << moved->frame.x() << "," << moved->frame.y();

    ASSERT_TRUE(stopAndWait(*recorder));
    EXPECT_EQ(xorg.enabledOutputs(), kOnlyTheMainOutput);
    EXPECT_EQ(ourMonitors(), 0);
}

// A Wayland desktop through the ScreenCast portal: the extended display is a virtual monitor where
// the portal offers them, and said to be unavailable where it does not.
class ExtendedDisplayPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = test::PrivatePortal::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        pipewire.applyToThisProcess();
        HomeManger::resetShared();
        chooseExtendedDisplay();
    }
    void TearDown() override
    {
        if (recorder)
            stopAndWait(*recorder);
        HomeManger::resetShared();
    }
    void startPortal(const QStringList& arguments)
    {
        QString why;
        ASSERT_TRUE(portal.start(pipewire, arguments, &why)) << why.toStdString();
        recorder = ScreenRecorder::create(source);
        recorder->videoSource = sent.source;
    }

    test::PrivatePipeWire pipewire;
    test::PrivatePortal portal;
    std::shared_ptr<PortalScreenSource> source = std::make_shared<PortalScreenSource>();
    std::shared_ptr<ScreenRecorder> recorder;
    test::SentFrames sent;
};

TEST_F(ExtendedDisplayPortalTest, PortalVirtualMonitorDeliversFramesAndGoesWithTheCast)
{
    ASSERT_NO_FATAL_FAILURE(startPortal({"--virtual"}));
    ClosedCasts closed;
    EXPECT_TRUE(source->virtualDisplayUnavailableReason().isEmpty()) << source->virtualDisplayUnavailableReason().toStdString();
    ASSERT_TRUE(recorder->createScreen({1280, 720}, {338, 190}));
    ASSERT_TRUE(test::waitUntil([&] { return sent.count() >= 5; }, 20000)) << portal.backEndOutput().toStdString();
    EXPECT_TRUE(portal.backEndOutput().contains("select types=4 cursor=2 persist=0 restore=no")) << portal.backEndOutput().toStdString();
    ASSERT_TRUE(recorder->selectedDisplay());
    EXPECT_EQ(recorder->selectedDisplay()->name, kName);
    ASSERT_TRUE(stopAndWait(*recorder));
    EXPECT_EQ(closed.count, 0);
    // Gone with the cast: the content lists it no more.
    const auto content = test::contentNow(*source);
    ASSERT_TRUE(content);
    EXPECT_TRUE(std::none_of(content->displays.begin(), content->displays.end(),
                             [](const CaptureDisplay& d) { return d.name == kName; }));
}

TEST_F(ExtendedDisplayPortalTest, PortalWithoutVirtualMonitorsSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(startPortal({}));
    ClosedCasts closed;
    EXPECT_TRUE(source->virtualDisplayUnavailableReason().contains(QStringLiteral("no virtual monitors")))
        << source->virtualDisplayUnavailableReason().toStdString();
    EXPECT_FALSE(recorder->createScreen({1280, 720}, {338, 190}));
    EXPECT_EQ(closed.count, 1);
    EXPECT_FALSE(recorder->hasVirtualDisplay());
}

// Xvfb drives no output but its one screen: nothing to extend onto.
TEST(ExtendedDisplayXvfbTest, X11ServerWithoutASpareOutputSaysWhyAndAddsNothing)
{
    test::PrivateXServer server;
    if (!server.start())
        GTEST_SKIP() << "no Xvfb here";
    const QByteArray previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display().toUtf8());
    HomeManger::resetShared();
    chooseExtendedDisplay();
    {
        auto source = std::make_shared<X11ScreenSource>();
        const QString reason = source->virtualDisplayUnavailableReason();
        EXPECT_TRUE(reason.contains(QStringLiteral("no spare output"))) << reason.toStdString();
        ClosedCasts closed;
        auto recorder = ScreenRecorder::create(source);
        EXPECT_FALSE(recorder->createScreen({1280, 720}, {338, 190}));
        EXPECT_EQ(closed.count, 1);
        const QString monitors = test::runXTool(server, QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}).value_or(QString());
        EXPECT_TRUE(monitors.startsWith(QStringLiteral("Monitors: 1"))) << monitors.toStdString();
        EXPECT_FALSE(monitors.contains(kName));
        stopAndWait(*recorder);
    }
    qputenv("DISPLAY", previous);
    HomeManger::resetShared();
}

} // namespace
} // namespace lc
