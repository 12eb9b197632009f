// Entry of every benchmark program: a Qt application for the main queue and timers (one with widgets
// for the programs built with LC_BENCH_WIDGETS), quiet logs (all of them with LC_BENCH_LOG=1).

#include "platform/foundation/Log.h"

#ifdef LC_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
#ifdef LC_BENCH_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    lc::Log::setupConsoleOnly();
    lc::Log::logger().set_level(qEnvironmentVariableIsSet("LC_BENCH_LOG") ? spdlog::level::debug : spdlog::level::err);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
