// Start-up: from exec to the program's first window mapped on the X server (the map event), in turns with
// a Qt Widgets hello-world built in the same build. Both start on an X server of their own without a window
// manager, from the same profile each time (answered consent: the first window is the discovery page).

#include "PrivateXServer.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include "support/BenchTable.h"
#include "support/Rounds.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include <X11/Xlib.h>
#include <poll.h>

using namespace lc;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr double kStartupRatioGoal = 1.5;
// A start takes a fraction of a second, and one start in a few meets a busy moment of the machine (a
// flush, another program's burst): more rounds than the other benchmarks keep the medians steady.
constexpr int kStartupRounds = 15;

// Waits on its own X connection for the first top-level window mapped after it is armed.
class MapWatch {
public:
    explicit MapWatch(const QString& display)
    {
        display_ = XOpenDisplay(display.toLocal8Bit().constData());
        if (display_) {
            XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
            XSync(display_, True);
        }
    }
    ~MapWatch()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool isOpen() const { return display_ != nullptr; }

    // The moment of the next map event, or nothing within `timeout`.
    std::optional<SteadyClock::time_point> nextMap(std::chrono::milliseconds timeout)
    {
        const auto deadline = SteadyClock::now() + timeout;
        while (SteadyClock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MapNotify)
                    return SteadyClock::now();
            }
            pollfd wait{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&wait, 1, 5);
        }
        return std::nullopt;
    }

    // Drops the events of the previous round.
    void drain()
    {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

private:
    Display* display_ = nullptr;
};

QByteArray answeredProfile()
{
    return R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
        "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": true, "isDiscoveryTutorial": true})";
}

// Milliseconds from exec to the first map of the program, which then ends the way a logout ends it.
double programRound(MapWatch& watch, const QString& home, const QString& display)
{
    watch.drain();
    // The profile is no part of the program's start: written before the clock starts.
    test::RealApplication::writeSettings(home, answeredProfile());
    const auto begin = SteadyClock::now();
    test::RealApplication app(home, test::RealApplication::Launch().onDisplay(display));
    const auto mapped = watch.nextMap(std::chrono::seconds(30));
    const bool ended = app.terminate();
    if (!mapped || !ended)
        return -1;
    return std::chrono::duration<double, std::milli>(*mapped - begin).count();
}

double helloRound(MapWatch& watch, const QString& home, const QString& display)
{
    watch.drain();
    QProcess hello;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display);
    hello.setProcessEnvironment(environment);
    hello.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto begin = SteadyClock::now();
    hello.start(QStringLiteral(LC_QT_HELLO_PATH), {});
    const auto mapped = watch.nextMap(std::chrono::seconds(30));
    hello.terminate();
    hello.waitForFinished(10000);
    if (!mapped)
        return -1;
    return std::chrono::duration<double, std::milli>(*mapped - begin).count();
}

void startupToFirstWindow(benchmark::State& state)
{
    test::PrivateXServer server;
    if (!server.start()) {
        state.SkipWithError("needs Xvfb");
        return;
    }
    MapWatch watch(server.display());
    if (!watch.isOpen()) {
        state.SkipWithError("cannot watch the X server");
        return;
    }
    QTemporaryDir home;
    QTemporaryDir helloHome;
    std::optional<lc::bench::Alternated> measured;
    for (auto _ : state) {
        // A first start of each fills the caches (and the program's profile) and is not counted.
        programRound(watch, home.path(), server.display());
        helloRound(watch, helloHome.path(), server.display());
        measured = lc::bench::alternate(
            "exec to the first window mapped, ms", [&] { return programRound(watch, home.path(), server.display()); },
            [&] { return helloRound(watch, helloHome.path(), server.display()); }, kStartupRounds);
    }
    if (!measured) {
        state.SkipWithError("no start measured");
        return;
    }
    lc::bench::reportRow("startupToFirstWindowMs", *measured, "Qt Widgets hello-world",
                         lc::bench::Goal::ratioAtMost(kStartupRatioGoal));
}
BENCHMARK(startupToFirstWindow)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
