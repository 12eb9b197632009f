// Start-up: from exec to the program's first window mapped on the X server (the map event), the CPU time
// the whole process spent by then and its peak resident size, in turns with a Qt Widgets hello-world built
// in the same build. Both start on an X server of their own without a window manager, twice over: with one
// profile reused round after round, and with a fresh profile each round (a first launch: nothing in the
// home, config or cache folders but the answered consent, so the first window is the discovery page).

#include "PrivateXServer.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include "support/BenchTable.h"
#include "support/MapWatch.h"
#include "support/ProcessCpu.h"
#include "support/Rounds.h"


#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>


using namespace lc;
using SteadyClock = std::chrono::steady_clock;
using lc::bench::MapWatch;

namespace {

constexpr double kStartupRatioGoal = 1.3;
constexpr double kStartupCpuRatioGoal = 1.5;
// A start takes a fraction of a second, and one start in a few meets a busy moment of the machine (a
// flush, another program's burst): more rounds than the other benchmarks keep the medians steady.
constexpr int kStartupRounds = 15;

QByteArray answeredProfile()
{
    return R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
        "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": true, "isDiscoveryTutorial": true})";
}

// A start as the rounds take it: milliseconds to the map, and the process's CPU and peak size then.
lc::bench::Figures startFigures(SteadyClock::time_point begin, SteadyClock::time_point mapped, qint64 pid)
{
    return {{"ms", std::chrono::duration<double, std::milli>(mapped - begin).count()},
            {"CPU ms", lc::bench::processCpuMs(static_cast<pid_t>(pid))},
            {"peak MB", lc::bench::processStatusMB(static_cast<pid_t>(pid), "VmHWM:")}};
}

// Exec to the first map of the program, which then ends the way a logout ends it.
lc::bench::Figures programRound(MapWatch& watch, const QString& home, const QString& display)
{
    watch.drain();
    // The profile is no part of the program's start: written before the clock starts.
    test::RealApplication::writeSettings(home, answeredProfile());
    const auto begin = SteadyClock::now();
    test::RealApplication app(home, test::RealApplication::Launch().onDisplay(display));
    const auto mapped = watch.nextMap(std::chrono::seconds(30));
    lc::bench::Figures figures;
    if (mapped)
        figures = startFigures(begin, *mapped, app.pid());
    if (!app.terminate())
        return {};
    return figures;
}

lc::bench::Figures helloRound(MapWatch& watch, const QString& home, const QString& display)
{
    watch.drain();
    QProcess hello;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_STATE_HOME", home + "/.local/state");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display);
    hello.setProcessEnvironment(environment);
    hello.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto begin = SteadyClock::now();
    hello.start(QStringLiteral(LC_QT_HELLO_PATH), {});
    const auto mapped = watch.nextMap(std::chrono::seconds(30));
    lc::bench::Figures figures;
    if (mapped)
        figures = startFigures(begin, *mapped, hello.processId());
    hello.terminate();
    hello.waitForFinished(10000);
    return figures;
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
    // Each fresh round makes its profile here and removes it after.
    QTemporaryDir fresh;
    int freshRounds = 0;
    const auto freshHome = [&] {
        const QString path = fresh.filePath(QString::number(++freshRounds));
        QDir().mkpath(path);
        return path;
    };
    std::optional<lc::bench::AlternatedFigures> reused;
    std::optional<lc::bench::AlternatedFigures> first;
    for (auto _ : state) {
        // A first start of each fills the system's caches (and the reused profile) and is not counted.
        programRound(watch, home.path(), server.display());
        helloRound(watch, helloHome.path(), server.display());
        reused = lc::bench::alternateFigures(
            "reused profile: exec to the first window mapped",
            [&] { return programRound(watch, home.path(), server.display()); },
            [&] { return helloRound(watch, helloHome.path(), server.display()); }, kStartupRounds);
        first = lc::bench::alternateFigures(
            "fresh profile: exec to the first window mapped",
            [&] {
                const QString path = freshHome();
                const lc::bench::Figures figures = programRound(watch, path, server.display());
                QDir(path).removeRecursively();
                return figures;
            },
            [&] {
                const QString path = freshHome();
                const lc::bench::Figures figures = helloRound(watch, path, server.display());
                QDir(path).removeRecursively();
                return figures;
            },
            kStartupRounds);
    }
    if (!reused || !first) {
        state.SkipWithError("no start measured");
        return;
    }
    const std::string hello = "Qt Widgets hello-world";
    for (const auto& [name, measured] : {std::pair{"Reused", &*reused}, std::pair{"Fresh", &*first}}) {
        const std::string profile = std::string("startup") + name + "Profile";
        lc::bench::reportRow(profile + "ToFirstWindowMs", (*measured)["ms"], hello,
                             lc::bench::Goal::ratioAtMost(kStartupRatioGoal));
        lc::bench::reportRow(profile + "CpuMs", (*measured)["CPU ms"], hello,
                             lc::bench::Goal::ratioAtMost(kStartupCpuRatioGoal));
        lc::bench::reportRow(profile + "PeakResidentMB", (*measured)["peak MB"], hello);
    }
}
BENCHMARK(startupToFirstWindow)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
