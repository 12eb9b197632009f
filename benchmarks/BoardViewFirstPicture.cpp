// The board's screen as a user meets it: the Board Screen category clicked on the home page of the
// shipped program (paired with a fake board on loopback whose screen port serves H.264 over a WebSocket,
// as the board does) to the board's first picture on screen, on the first opening of a run (a fresh
// profile, nothing of the decoder loaded yet) and on a later one. The board sends its stream as soon as it
// has been asked for it ("startCallTcp") and the screen socket is up. The clock starts at the click: the
// main window is brought forward and the pointer put over the button beforehand, and the press and the
// release go to the X server from the benchmark's own connection (XTest). A tool run for the click would
// count its own start, its wait for the window manager and its hold of the button as the program's.
// The reference: a plain viewer (support/PlainBoardScreenViewer.cpp: a WebSocket into appsrc ! h264parse !
// avdec_h264 ! videoconvert ! ximagesink) in a process of its own against the same board's screen. Beside
// the first opening: from its exec to its first picture on screen. Beside the later opening: the same
// process, once the board has closed that socket and the viewer has torn its pipeline and window down,
// opens the screen again, from the moment it starts building its new pipeline (its own steady clock,
// CLOCK_MONOTONIC as ours) to its picture. That is what a later opening of ours does in a warm process
// (GStreamer loaded, one pipeline built and torn down, as our decoder library is loaded and a board view
// was made and closed): it makes its window and its decoder, connects and shows the first picture. Timing
// it from its connection instead would leave out its pipeline and, since the pipeline was built and
// started before it connected, more of its start than ours leaves out.
// The picture is seen the same way on both sides: an X connection of the benchmark's own reads the
// screen's middle row until most of it has the board's colour, once it has been seen without it (the X
// server may still show the window of a viewer that has just gone). Each round is a new run of the
// program with a new profile, then one of the reference.

#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "TestUtil.h"

#include "support/BenchTable.h"
#include "support/PairedProgram.h"
#include "support/Rounds.h"

#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

using namespace lc;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr double kRatioGoal = 1.2;
// The board-screen category's big button on the home page.
const QPoint kBoardScreenButton{213, 309};
constexpr QRgb kBoardColour = 0xe06020;
const QString kTitle = QStringLiteral("Board Screen");

bool near(unsigned long pixel)
{
    constexpr int kTolerance = 30;
    const auto channel = [](unsigned long value, int shift) { return static_cast<int>((value >> shift) & 0xff); };
    return std::abs(channel(pixel, 16) - qRed(kBoardColour)) <= kTolerance
           && std::abs(channel(pixel, 8) - qGreen(kBoardColour)) <= kTolerance
           && std::abs(channel(pixel, 0) - qBlue(kBoardColour)) <= kTolerance;
}

// Reads the middle row of a display's screen, on a thread and an X connection of its own, from the moment
// it is made until at least half the row has the board's colour, after a read in which it had not.
class PictureWatch {
public:
    explicit PictureWatch(const QString& display) : display_(display.toLocal8Bit())
    {
        thread_ = std::thread([this] { run(); });
    }
    ~PictureWatch()
    {
        stop_ = true;
        thread_.join();
    }
    PictureWatch(const PictureWatch&) = delete;
    PictureWatch& operator=(const PictureWatch&) = delete;

    // When the picture was first seen; nothing before.
    std::optional<SteadyClock::time_point> seen() const
    {
        if (!found_)
            return std::nullopt;
        return seenAt_;
    }

private:
    void run()
    {
        Display* display = XOpenDisplay(display_.constData());
        if (!display)
            return;
        const Window root = DefaultRootWindow(display);
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int row = DisplayHeight(display, DefaultScreen(display)) / 2;
        // A picture counts once the row has been seen without it: the X server may not yet have taken
        // away the window of a viewer that has just gone.
        bool clear = false;
        while (!stop_) {
            if (XImage* image = XGetImage(display, root, 0, row, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap)) {
                int matching = 0;
                for (int x = 0; x < width; ++x)
                    matching += near(XGetPixel(image, x, 0)) ? 1 : 0;
                XDestroyImage(image);
                if (matching < width / 2) {
                    clear = true;
                } else if (clear) {
                    seenAt_ = SteadyClock::now();
                    found_ = true;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        XCloseDisplay(display);
    }

    QByteArray display_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> found_{false};
    SteadyClock::time_point seenAt_;
};


double msBetween(SteadyClock::time_point begin, SteadyClock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

// The user's click at `point` of `window`: the window brought forward and the pointer put over the point
// beforehand (xdotool), as a hand rests on the mouse before it clicks; then the press and the release, sent
// to the X server from a connection of the benchmark's own (XTest). When the press was sent, or nothing.
std::optional<SteadyClock::time_point> click(test::PairedApplication& app, const QString& display,
                                             const QString& window, QPoint point)
{
    Display* connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return std::nullopt;
    std::optional<SteadyClock::time_point> pressed;
    if (!app.tool("xdotool", {"windowactivate", "--sync", window, "mousemove", "--window", window,
                              QString::number(point.x()), QString::number(point.y()), "getmouselocation"})
             .isEmpty()) {
        pressed = SteadyClock::now();
        XTestFakeButtonEvent(connection, 1, True, CurrentTime);
        XTestFakeButtonEvent(connection, 1, False, CurrentTime);
        XFlush(connection);
    }
    XCloseDisplay(connection);
    return pressed;
}

// The board's screen: every access unit of the stream, sent to the newest client of `screen`.
void sendStream(test::FakeWebSocketPeer& screen, const std::vector<QByteArray>& units)
{
    for (const QByteArray& unit : units)
        screen.sendBinary(unit);
}

// One run of the program with a fresh profile: the board view opened twice, each time from the click to
// the first picture, then closed.
lc::bench::Figures programRound(const std::vector<QByteArray>& units)
{
    lc::bench::PairedProgram program;
    test::FakeWebSocketPeer screen;
    if (!screen.listen())
        return {};
    program.board().script().hostInfoExtras = {{"screenWidth", 1920}, {"screenHeight", 1080}, {"synchronizationMode", "tcp"}};
    // The tutorial over the window is for the user to read, not part of the picture.
    if (const QString failure = program.start({}, {{"boardScreenPort", screen.port()}, {"isSyncTutorial", true}});
        !failure.isEmpty()) {
        std::printf("board view: %s\n", qPrintable(failure));
        return {};
    }
    test::PairedApplication& app = program.app();
    const auto asked = [&] { return static_cast<int>(program.board().messages("startCallTcp").size()); };
    lc::bench::Figures figures;
    int round = 0;
    for (const char* opening : {"first", "later"}) {
        ++round;
        std::optional<PictureWatch> watch(std::in_place, program.desktop().display());
        const std::optional<SteadyClock::time_point> clicked
            = click(app, program.desktop().display(), program.window(), kBoardScreenButton);
        if (!clicked
            || !test::waitUntil([&] { return asked() >= round && screen.connections() >= round; }, 30000)) {
            std::printf("board view: the %s opening did not ask for the screen\n%s\n", opening, app.output().constData());
            return {};
        }
        sendStream(screen, units);
        if (!test::waitUntil([&] { return watch->seen().has_value(); }, 30000)) {
            std::printf("board view: no picture on the %s opening\n%s\n", opening, app.output().constData());
            return {};
        }
        figures[std::string("first picture ms ") + opening] = msBetween(*clicked, *watch->seen());
        watch.reset();
        const QString view = app.window(kTitle);
        const auto stopped = [&] { return static_cast<int>(program.board().messages("stopCallTcp").size()); };
        if (view.isEmpty() || !app.key(view, QStringLiteral("alt+F4"))
            || !test::waitUntil([&] { return app.window(kTitle).isEmpty() && stopped() >= round; }, 20000)) {
            std::printf("board view: the %s opening did not close\n%s\n", opening, app.output().constData());
            return {};
        }
    }
    return figures;
}

// The plain viewer in one process of its own: its first opening from its exec to its first picture on
// screen; then, once the board has closed that socket and the viewer has torn its pipeline down, a later
// opening in the same process from the start of its new pipeline to its picture.
lc::bench::Figures referenceRound(const std::vector<QByteArray>& units, const test::PrivateDesktop& desktop)
{
    test::FakeWebSocketPeer screen;
    if (!screen.listen())
        return {};
    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), desktop.display());
    viewer.setProcessEnvironment(environment);
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray said;
    const auto saidLine = [&](const QByteArray& start) {
        said += viewer.readAllStandardOutput();
        for (const QByteArray& line : said.split('\n'))
            if (line.startsWith(start))
                return line;
        return QByteArray();
    };
    const auto fail = [&](const char* why) {
        std::printf("board view: the plain viewer %s\n", why);
        viewer.kill();
        viewer.waitForFinished(10000);
        return lc::bench::Figures{};
    };
    // Shows the board's stream to the newest connection and waits for the picture; then closes the socket
    // and waits for the viewer to have torn its pipeline and window down.
    const auto show = [&](PictureWatch& watch, int opening) {
        if (!test::waitUntil([&] { return screen.connections() >= opening; }, 30000))
            return false;
        sendStream(screen, units);
        if (!test::waitUntil([&] { return watch.seen().has_value(); }, 30000))
            return false;
        said.clear();
        screen.closeClient();
        return test::waitUntil([&] { return !saidLine("closed").isEmpty(); }, 20000);
    };

    std::optional<PictureWatch> watch(std::in_place, desktop.display());
    const auto begin = SteadyClock::now();
    viewer.start(QStringLiteral(LC_PLAIN_BOARD_SCREEN_VIEWER), {QString::number(screen.port())});
    if (!show(*watch, 1))
        return fail("showed no picture on its first opening");
    const auto first = *watch->seen();

    watch.emplace(desktop.display());
    said.clear();
    viewer.write("open\n");
    if (!test::waitUntil([&] { return !saidLine("opening ").isEmpty(); }, 20000))
        return fail("did not open again");
    const SteadyClock::time_point started{std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::nanoseconds(saidLine("opening ").mid(8).toLongLong()))};
    if (!show(*watch, 2))
        return fail("showed no picture on its later opening");
    viewer.closeWriteChannel();
    if (!viewer.waitForFinished(10000)) {
        viewer.kill();
        viewer.waitForFinished(10000);
    }
    return {{"first picture ms first", msBetween(begin, first)},
            {"first picture ms later", msBetween(started, *watch->seen())}};
}

void boardViewFirstPicture(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs the X server of scripts/bench");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.h264"));
    // The board's screen: two seconds of its colour, a key frame a second.
    if (!test::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:s=1280x720:r=30").arg(kBoardColour, 6, 16, QLatin1Char('0')),
                       "-frames:v", "60", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0",
                       "-g", "30", "-f", "h264", path})) {
        state.SkipWithError("ffmpeg could not make the board's stream");
        return;
    }
    const std::vector<QByteArray> units = test::splitAccessUnits(test::readFile(path));
    // The reference shows its picture on a desktop of its own, as each run of ours does.
    test::PrivateDesktop desktop;
    if (!desktop.start()) {
        state.SkipWithError("needs Xvfb and openbox");
        return;
    }
    std::optional<lc::bench::AlternatedFigures> rounds;
    for (auto _ : state)
        rounds = lc::bench::alternateFigures(
            "board view: click to the board's first picture", [&] { return programRound(units); },
            [&] { return referenceRound(units, desktop); });
    if (!rounds) {
        state.SkipWithError("no round measured both sides");
        return;
    }
    const std::string plain = "plain appsrc/avdec_h264/ximagesink viewer";
    lc::bench::reportRow("boardViewFirstPictureMsFirstOpening", (*rounds)["first picture ms first"],
                         plain + ", exec to first picture", lc::bench::Goal::ratioAtMost(kRatioGoal));
    lc::bench::reportRow("boardViewFirstPictureMsLaterOpening", (*rounds)["first picture ms later"],
                         plain + ", same process, its new pipeline to first picture",
                         lc::bench::Goal::ratioAtMost(kRatioGoal));
}
BENCHMARK(boardViewFirstPicture)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
