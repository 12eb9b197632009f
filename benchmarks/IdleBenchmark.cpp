// The program at rest: paired with a board on loopback, on its home page, doing nothing for a minute. How
// often its threads wake (each thread's voluntary context switches from /proc/PID/task/TID/status: every
// sleep that ends, while a busy machine's preemptions, which schedstat's count of runs includes, are left
// out), the CPU it spends and its resident size, beside a Qt Widgets hello-world idling on the same desktop
// over the same minute. Each thread's wake-ups are printed by name, so that a new source shows at once.
//
// The hello-world's window has the size of the program's main window. The window system keeps a buffer
// of every window's pixels in the program that shows it (the backing store, here the MIT-SHM segment of
// the X server, "memfd:xorg" in its memory map), as large as the window: a one-line label's takes a few
// KiB, the main window's over a megabyte. A reference window of the same size puts the same pixels on the
// screen; what the row compares is then what each program keeps beyond the pixels it shows.
//
// The goal allows the keepalive: a "hi" every 4 s wakes the timer's thread, the write queue, the network
// queue for the write and again for the board's "ack", and the main thread for the ack; the heartbeat
// check runs every 12 s. Beyond those, one wake-up a second: the log's flush thread.

#include "RealApplication.h"
#include "TestUtil.h"

#include "support/BenchTable.h"
#include "support/PairedProgram.h"
#include "support/ProcessCpu.h"

#include <QProcess>
#include <QRect>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

using namespace lc;

namespace {

constexpr double kIdleSeconds = 60;
constexpr double kSettleSeconds = 5;
constexpr double kKeepaliveWakeupsPerSecond = 5.0 / 4.0 + 1.0 / 12.0;
constexpr double kWakeupsGoal = kKeepaliveWakeupsPerSecond + 1.0;
constexpr double kResidentRatioGoal = 1.4;

struct ThreadRuns {
    std::string name;
    unsigned long long runs = 0;
};

// Every thread's wake-ups so far, by thread id.
std::map<std::string, ThreadRuns> threadRuns(qint64 pid)
{
    std::map<std::string, ThreadRuns> runs;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        unsigned long long count = 0;
        bool found = false;
        for (std::string line; !found && std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                found = static_cast<bool>(std::istringstream(line.substr(24)) >> count);
        if (!found)
            continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        runs[task.path().filename().string()] = {name, count};
    }
    return runs;
}

struct Idle {
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;
    double residentMB = 0;
    int threads = 0;
};

// From two looks at a process `seconds` apart; prints the threads that woke.
Idle idleBetween(const char* who, const std::map<std::string, ThreadRuns>& before,
                 const std::map<std::string, ThreadRuns>& after, double cpuMs, double seconds)
{
    Idle idle;
    std::map<std::string, double> byName;
    for (const auto& [tid, now] : after) {
        const auto earlier = before.find(tid);
        const unsigned long long runs = now.runs - (earlier == before.end() ? 0 : earlier->second.runs);
        idle.wakeupsPerSecond += static_cast<double>(runs) / seconds;
        byName[now.name] += static_cast<double>(runs) / seconds;
    }
    idle.threads = static_cast<int>(after.size());
    idle.cpuPercent = cpuMs / (seconds * 10);
    std::printf("%s: %d threads, wake-ups per second by thread:", who, idle.threads);
    for (const auto& [name, rate] : byName)
        if (rate > 0)
            std::printf(" %s %.2f", name.c_str(), rate);
    std::printf("\n");
    return idle;
}

void idleWhilePaired(benchmark::State& state)
{
    lc::bench::PairedProgram program;
    if (const QString failure = program.start(); !failure.isEmpty()) {
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    const qint64 ours = program.app().pid();
    QProcess hello;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", program.desktop().display());
    hello.setProcessEnvironment(environment);
    const QRect window = program.app().geometry(program.window());
    if (window.isEmpty()) {
        state.SkipWithError("the main window's size is unknown");
        return;
    }
    hello.start(QStringLiteral(LC_QT_HELLO_PATH), {QStringLiteral("%1x%2").arg(window.width()).arg(window.height())});
    if (!hello.waitForStarted()) {
        state.SkipWithError("the hello-world did not start");
        return;
    }
    for (auto _ : state) {
        // The home page's first moments (its board list, the tutorial's end) are no part of rest.
        test::waitUntil([] { return false; }, static_cast<int>(kSettleSeconds * 1000));
        const auto oursBefore = threadRuns(ours);
        const auto helloBefore = threadRuns(hello.processId());
        const double oursCpu = lc::bench::processCpuMs(ours);
        const double helloCpu = lc::bench::processCpuMs(hello.processId());
        // Pumped, so that the fake board answers the program's keepalive.
        test::waitUntil([] { return false; }, static_cast<int>(kIdleSeconds * 1000));
        const Idle ourIdle = idleBetween("lumacaster2", oursBefore, threadRuns(ours),
                                         lc::bench::processCpuMs(ours) - oursCpu, kIdleSeconds);
        const Idle helloIdle = idleBetween("hello-world", helloBefore, threadRuns(hello.processId()),
                                           lc::bench::processCpuMs(hello.processId()) - helloCpu, kIdleSeconds);
        const double oursResident = lc::bench::processStatusMB(static_cast<pid_t>(ours), "VmRSS:");
        const double helloResident = lc::bench::processStatusMB(static_cast<pid_t>(hello.processId()), "VmRSS:");
        lc::bench::reportRow("idleWakeupsPerSecond", ourIdle.wakeupsPerSecond, helloIdle.wakeupsPerSecond,
                             "Qt Widgets hello-world idle", lc::bench::Goal::oursAtMost(kWakeupsGoal));
        lc::bench::reportRow("idleCpuPercent", ourIdle.cpuPercent, helloIdle.cpuPercent, "Qt Widgets hello-world idle");
        lc::bench::reportRow("idleThreads", ourIdle.threads, helloIdle.threads, "Qt Widgets hello-world idle");
        lc::bench::reportRow("idleResidentMB", oursResident, helloResident, "Qt Widgets hello-world idle",
                             lc::bench::Goal::ratioAtMost(kResidentRatioGoal));
    }
    hello.terminate();
    hello.waitForFinished(10000);
}
BENCHMARK(idleWhilePaired)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
