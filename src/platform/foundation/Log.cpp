#include "platform/foundation/Log.h"

#include <QDir>

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <mutex>

namespace lc {
namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %^%l%$ %v (%s:%!:%#)";

std::mutex& loggerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<spdlog::logger>& currentLogger()
{
    static std::shared_ptr<spdlog::logger> logger;
    return logger;
}

std::shared_ptr<spdlog::logger> makeLogger(std::vector<spdlog::sink_ptr> sinks)
{
    auto logger = std::make_shared<spdlog::logger>("Lumacaster2", sinks.begin(), sinks.end());
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
    return logger;
}

} // namespace

void Log::setup(const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stderr_color_sink_mt>()};
    if (!error) {
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::daily_file_sink_mt>(
                (directory / "Lumacaster2.log").string(), 0, 0, false, kKeptFiles));
        } catch (const spdlog::spdlog_ex&) {
            // The console still works; the caller learns of it from the log itself below.
        }
    }
    const bool fileSink = sinks.size() == 2;
    setLogger(makeLogger(std::move(sinks)));
    // A log that someone follows with tail -f is at most a second behind: spdlog's flusher thread
    // flushes the registered loggers every second.
    spdlog::drop(logger().name());
    spdlog::register_logger(currentLogger());
    spdlog::flush_every(std::chrono::seconds(1));
    if (!fileSink)
        LC_LOG_ERROR("[Log] cannot write log files in {}", directory.string());
}

void Log::setupConsoleOnly()
{
    // The file logger, if any, is no longer flushed by the periodic flusher.
    spdlog::drop("Lumacaster2");
    setLogger(makeLogger({std::make_shared<spdlog::sinks::stderr_color_sink_mt>()}));
}

std::filesystem::path Log::defaultDirectory()
{
    // Qt 6.4 has no state location yet; follow the XDG base directory rules by hand.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.local/state";
    return std::filesystem::path(base.toStdString()) / "Lumacaster2";
}

spdlog::logger& Log::logger()
{
    std::lock_guard lock(loggerMutex());
    auto& logger = currentLogger();
    if (!logger)
        logger = makeLogger({std::make_shared<spdlog::sinks::stderr_color_sink_mt>()});
    return *logger;
}

void Log::flush()
{
    logger().flush();
}

void Log::setLogger(std::shared_ptr<spdlog::logger> logger)
{
    std::lock_guard lock(loggerMutex());
    // Loggers handed out earlier stay alive for callers that still hold a reference this instant.
    static std::vector<std::shared_ptr<spdlog::logger>> retired;
    if (currentLogger())
        retired.push_back(currentLogger());
    currentLogger() = std::move(logger);
}

} // namespace lc
