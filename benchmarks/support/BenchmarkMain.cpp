// Entry of every benchmark program: a Qt application for the main queue, timers and widgets, quiet logs (all of
// them with LC_BENCH_LOG=1).

#include "platform/foundation/Log.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    // Widgets too (a benchmark may paint a page); without a platform named, off screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lc::Log::setupConsoleOnly();
    lc::Log::logger().set_level(qEnvironmentVariableIsSet("LC_BENCH_LOG") ? spdlog::level::debug : spdlog::level::err);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
