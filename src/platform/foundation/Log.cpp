#include "platform/foundation/Log.h"

#include "platform/foundation/UnfoldedLogLines.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/ConsoleSink.h"
#include "platform/foundation/LogFiles.h"
#include "platform/foundation/PrivateFiles.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace lc {
namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %^%l%$ %v (%s:%!:%#)";

std::mutex& loggerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The logger and every one it replaced live as long as the process: a thread that logs while the program
// exits, or that still holds a logger another replaced, writes through a logger that is still whole.
std::shared_ptr<spdlog::logger>& currentLogger()
{
    static auto* logger = new std::shared_ptr<spdlog::logger>;
    return *logger;
}

std::vector<std::shared_ptr<spdlog::logger>>& retiredLoggers()
{
    static auto* retired = new std::vector<std::shared_ptr<spdlog::logger>>;
    return *retired;
}

// Every log statement reads the logger: a load, not a lock.
std::atomic<spdlog::logger*>& loggerInUse()
{
    static std::atomic<spdlog::logger*> logger{nullptr};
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
    static auto* store = new Secrets; // as long as the loggers that read it
    return *store;
}

std::shared_ptr<const SecretList> currentSecrets()
{
    Secrets& store = secrets();
    std::lock_guard lock(store.mutex);
    return store.texts;
}

// The statements of the program by file and line, for the log to tell one when it folds its lines.
struct Sites {
    std::mutex mutex;
    std::map<std::pair<std::string_view, int>, std::vector<LogSite*>> byPlace;
};

Sites& sites()
{
    static auto* all = new Sites;
    return *all;
}

// Flushes the log a second after a line (a log followed with tail -f is at most that far behind) and at
// the times the sinks ask for; between lines it sleeps, so that a program at rest is not woken for it.
class Flusher {
public:
    static Flusher& shared()
    {
        // As long as the loggers it flushes; its thread ends with the process.
        static auto* flusher = new Flusher;
        return *flusher;
    }

    // The thread is made with the first logger made or set, not at its first line, so that the threads a program has
    // do not change with what it happens to log.
    void start()
    {
        std::lock_guard lock(mutex_);
        startLocked();
    }

    void flushBy(spdlog::log_clock::time_point time)
    {
        std::lock_guard lock(mutex_);
        startLocked();
        const bool earliest = due_.empty() || time < *due_.begin();
        due_.insert(time);
        if (earliest)
            wake_.notify_one();
    }

    // Every line that is written: while its flush is already due, a load and nothing more.
    void lineWritten()
    {
        if (!lineFlushDue_.load(std::memory_order_relaxed) && !lineFlushDue_.exchange(true, std::memory_order_relaxed))
            flushBy(spdlog::log_clock::now() + std::chrono::seconds(1));
    }

private:
    void startLocked()
    {
        if (thread_.joinable())
            return;
        thread_ = std::thread([this] { run(); });
        pthread_setname_np(thread_.native_handle(), "log flush");
    }

    [[noreturn]] void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (due_.empty()) {
                wake_.wait(lock);
            } else if (const auto now = spdlog::log_clock::now(); now < *due_.begin()) {
                wake_.wait_until(lock, *due_.begin());
            } else {
                due_.erase(due_.begin(), due_.upper_bound(now));
                lineFlushDue_.store(false, std::memory_order_relaxed);
                lock.unlock();
                Log::flush();
                lock.lock();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<spdlog::log_clock::time_point> due_;
    std::atomic<bool> lineFlushDue_{false};
    std::thread thread_;
};

// Masks the secrets in a message before any sink formats it, whatever the sink.
class RedactingLogger final : public spdlog::logger {
public:
    using spdlog::logger::logger;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        sinkMasked(message);
        Flusher::shared().lineWritten();
    }

private:
    void sinkMasked(const spdlog::details::log_msg& message)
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

void LogFiles::flushBy(spdlog::log_clock::time_point time)
{
    Flusher::shared().flushBy(time);
}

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
    // A log that someone follows with tail -f is at most a second behind: see Flusher.
    if (!fileSink)
        LC_LOG_ERROR("[Log] cannot write log files in {} {}", directory.string(), folderError);
}

void Log::setupConsoleOnly()
{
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
    if (spdlog::logger* logger = loggerInUse().load(std::memory_order_acquire))
        return *logger;
    std::lock_guard lock(loggerMutex());
    auto& logger = currentLogger();
    if (!logger) {
        logger = makeLogger({std::make_shared<spdlog::sinks::stderr_color_sink_mt>()});
        loggerInUse().store(logger.get(), std::memory_order_release);
    }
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
    if (currentLogger())
        retiredLoggers().push_back(currentLogger());
    currentLogger() = std::move(logger);
    loggerInUse().store(currentLogger().get(), std::memory_order_release);
    LogSite::forgetFolding();
    Flusher::shared().start();
}

std::shared_ptr<spdlog::logger> Log::makeLogger(std::vector<spdlog::sink_ptr> sinks)
{
    auto logger = std::make_shared<RedactingLogger>("Lumacaster2", sinks.begin(), sinks.end());
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
    Flusher::shared().start();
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

namespace {

thread_local int unfoldedScopes = 0;

// Whether a folding statement's fold, ending at `until` (the log clock's count), is still on: asked on every
// line of a flood. The kernel's coarse clock answers with one load from the vDSO page, where the precise one
// reads the processor's counter (which a virtual machine may trap); it is behind the precise clock by less
// than its resolution, so only within the fold's last two ticks of it is the precise clock read.
bool foldStillOn(std::int64_t until) noexcept
{
    const auto count = [](const timespec& time) {
        return std::chrono::duration_cast<spdlog::log_clock::duration>(std::chrono::seconds(time.tv_sec)
                                                                         + std::chrono::nanoseconds(time.tv_nsec))
            .count();
    };
    static const std::int64_t margin = [&] {
        timespec tick{};
        clock_getres(CLOCK_REALTIME_COARSE, &tick);
        return 2 * count(tick);
    }();
    timespec coarse{};
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    if (count(coarse) + margin < until)
        return true;
    return spdlog::log_clock::now().time_since_epoch().count() < until;
}

} // namespace

UnfoldedLogLines::UnfoldedLogLines()
{
    ++unfoldedScopes;
}

UnfoldedLogLines::~UnfoldedLogLines()
{
    --unfoldedScopes;
}

bool UnfoldedLogLines::active() noexcept
{
    return unfoldedScopes > 0;
}

LogSite::LogSite(const char* file, int line)
{
    Sites& all = sites();
    std::lock_guard lock(all.mutex);
    all.byPlace[{std::string_view(file), line}].push_back(this);
}

bool LogSite::foldsSlowly() noexcept
{
    if (UnfoldedLogLines::active())
        return false;
    const std::int64_t until = foldingUntil_.load(std::memory_order_relaxed);
    if (!foldStillOn(until))
        return false;
    skipped_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void LogSite::foldUntil(std::string_view file, int line, spdlog::log_clock::time_point until)
{
    Sites& all = sites();
    std::lock_guard lock(all.mutex);
    const auto found = all.byPlace.find({file, line});
    if (found != all.byPlace.end())
        for (LogSite* site : found->second)
            site->foldingUntil_.store(until.time_since_epoch().count(), std::memory_order_relaxed);
}

std::uint64_t LogSite::skipped(std::string_view file, int line, bool take)
{
    Sites& all = sites();
    std::lock_guard lock(all.mutex);
    std::uint64_t count = 0;
    const auto found = all.byPlace.find({file, line});
    if (found != all.byPlace.end())
        for (LogSite* site : found->second)
            count += take ? site->skipped_.exchange(0, std::memory_order_relaxed)
                          : site->skipped_.load(std::memory_order_relaxed);
    return count;
}

void LogSite::forgetFolding()
{
    Sites& all = sites();
    std::lock_guard lock(all.mutex);
    for (auto& [place, list] : all.byPlace)
        for (LogSite* site : list) {
            site->foldingUntil_.store(0, std::memory_order_relaxed);
            site->skipped_.store(0, std::memory_order_relaxed);
        }
}

} // namespace lc
