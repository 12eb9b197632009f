#include "platform/foundation/Log.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/ConsoleSink.h"
#include "platform/foundation/LogFiles.h"
#include "platform/foundation/PrivateFiles.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <cstring>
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

using SecretList = std::vector<std::string>;

struct Secrets {
    std::mutex mutex;
    // Replaced whole on every change, so a log call only copies a pointer under the lock.
    std::shared_ptr<const SecretList> texts = std::make_shared<const SecretList>();
};

Secrets& secrets()
{
    static Secrets store;
    return store;
}

std::shared_ptr<const SecretList> currentSecrets()
{
    Secrets& store = secrets();
    std::lock_guard lock(store.mutex);
    return store.texts;
}

// Masks the secrets in a message before any sink formats it, whatever the sink.
class RedactingLogger final : public spdlog::logger {
public:
    using spdlog::logger::logger;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        const std::shared_ptr<const SecretList> texts = currentSecrets();
        if (texts->empty()) {
            spdlog::logger::sink_it_(message);
            return;
        }
        std::string payload(message.payload.data(), message.payload.size());
        for (const std::string& secret : *texts)
            for (auto at = payload.find(secret); at != std::string::npos;
                 at = payload.find(secret, at + std::strlen(Log::kRedacted)))
                payload.replace(at, secret.size(), Log::kRedacted);
        spdlog::details::log_msg masked(message);
        masked.payload = spdlog::string_view_t(payload.data(), payload.size());
        spdlog::logger::sink_it_(masked);
    }
};

} // namespace

void Log::setup(const std::filesystem::path& directory)
{
    static_assert(LogLimits{}.keptFiles == kKeptFiles);
    LogFiles::setup(directory, LogLimits{});
}

void LogFiles::setup(const std::filesystem::path& directory, const LogLimits& limits)
{
    QString folderError;
    const bool folder = PrivateFiles::makeFolder(QString::fromStdString(directory.string()), &folderError);
    std::vector<spdlog::sink_ptr> sinks{ConsoleSink::make()};
    if (folder) {
        try {
            sinks.push_back(std::make_shared<CappedDailyFileSink>(directory, "Lumacaster2", limits));
        } catch (const spdlog::spdlog_ex&) {
            // The console still works; the caller learns of it from the log itself below.
        }
    }
    const bool fileSink = sinks.size() == 2;
    auto logger = Log::makeLogger({std::make_shared<FoldingSink>(std::move(sinks), limits)});
    logger->set_level(levelFromEnvironment());
    Log::setLogger(std::move(logger));
    // A log that someone follows with tail -f is at most a second behind: spdlog's flusher thread
    // flushes the registered loggers every second.
    spdlog::drop(Log::logger().name());
    spdlog::register_logger(currentLogger());
    spdlog::flush_every(std::chrono::seconds(1));
    if (!fileSink)
        LC_LOG_ERROR("[Log] cannot write log files in {} {}", directory.string(), folderError);
}

void Log::setupConsoleOnly()
{
    // The file logger, if any, is no longer flushed by the periodic flusher.
    spdlog::drop("Lumacaster2");
    setLogger(makeLogger({std::make_shared<spdlog::sinks::stderr_color_sink_mt>()}));
}

spdlog::level::level_enum LogFiles::levelFromEnvironment()
{
    const QByteArray name = qgetenv(kLevelVariable).trimmed().toLower();
    if (name.isEmpty())
        return spdlog::level::info;
    const auto level = spdlog::level::from_str(name.toStdString());
    // from_str() reads anything it does not know as "off": a misspelt level keeps the default instead.
    return level == spdlog::level::off && name != "off" ? spdlog::level::info : level;
}

std::filesystem::path Log::defaultDirectory()
{
    return std::filesystem::path(AppFolders::state().toStdString());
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

std::shared_ptr<spdlog::logger> Log::makeLogger(std::vector<spdlog::sink_ptr> sinks)
{
    auto logger = std::make_shared<RedactingLogger>("Lumacaster2", sinks.begin(), sinks.end());
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
    return logger;
}

void Log::addSecret(const QString& text)
{
    if (text.size() < kShortestSecret)
        return;
    const std::string secret = text.toStdString();
    Secrets& store = secrets();
    std::lock_guard lock(store.mutex);
    if (std::find(store.texts->begin(), store.texts->end(), secret) != store.texts->end())
        return;
    auto texts = std::make_shared<SecretList>(*store.texts);
    texts->push_back(secret);
    // The longest first, so that a secret holding another is masked whole.
    std::stable_sort(texts->begin(), texts->end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    store.texts = std::move(texts);
}

void Log::forgetSecrets()
{
    Secrets& store = secrets();
    std::lock_guard lock(store.mutex);
    store.texts = std::make_shared<const SecretList>();
}

} // namespace lc
