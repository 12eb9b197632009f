#pragma once

// Logging for the whole program: spdlog with a console sink and a daily file sink. The log folder and
// its files are private to the user. Messages read "[Component] message"; the macros pass file,
// function and line.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

template <>
struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const QString& text, Context& ctx) const
    {
        const QByteArray utf8 = text.toUtf8();
        return fmt::formatter<std::string_view>::format(std::string_view(utf8.constData(), utf8.size()), ctx);
    }
};

template <>
struct fmt::formatter<QByteArray> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const QByteArray& bytes, Context& ctx) const
    {
        return fmt::formatter<std::string_view>::format(std::string_view(bytes.constData(), bytes.size()), ctx);
    }
};

namespace lc {

class Log {
public:
    // Number of daily files kept beside the current one.
    static constexpr int kKeptFiles = 7;

    // Console and a daily file in `directory` (created if needed). Safe to call again: replaces the sinks.
    static void setup(const std::filesystem::path& directory);
    // Console only; used before the log folder is known and by tests.
    static void setupConsoleOnly();
    // The folder for log files: the XDG state folder of the application.
    static std::filesystem::path defaultDirectory();
    // The logger every macro writes to; a console logger until setup() runs.
    static spdlog::logger& logger();
    static void flush();
    // Replace the sinks (tests capture log lines this way).
    static void setLogger(std::shared_ptr<spdlog::logger> logger);
    // A logger on `sinks` with the program's pattern and levels that masks the secrets below.
    static std::shared_ptr<spdlog::logger> makeLogger(std::vector<spdlog::sink_ptr> sinks);

    // Text that must never appear in a log line, such as the value of a secret setting: loggers made by
    // makeLogger() write kRedacted in its place. Texts shorter than kShortestSecret are not masked.
    static constexpr const char* kRedacted = "[redacted]";
    static constexpr int kShortestSecret = 4;
    static void addSecret(const QString& text);
    // Tests: forget every secret added so far.
    static void forgetSecrets();
};

// One log statement of the program. While the log folds the statement's lines into a count (a flood of
// one kind), the statement counts a line instead of formatting it: one load while it does not fold.
class LogSite {
public:
    LogSite(const char* file, int line);
    LogSite(const LogSite&) = delete;
    LogSite& operator=(const LogSite&) = delete;

    bool folds() noexcept { return foldingUntil_.load(std::memory_order_relaxed) != 0 && foldsSlowly(); }

    // The log's side: the statements at `file` and `line` count their lines until `until`; what they
    // counted, taken (set back to zero) or only looked at.
    static void foldUntil(std::string_view file, int line, spdlog::log_clock::time_point until);
    static std::uint64_t skipped(std::string_view file, int line, bool take);
    // A new logger folds afresh: every statement writes again, and what the old one counted is dropped.
    static void forgetFolding();

private:
    bool foldsSlowly() noexcept;

    std::atomic<std::int64_t> foldingUntil_{0};
    std::atomic<std::uint64_t> skipped_{0};
};

} // namespace lc

#define LC_LOG_AT(level, ...)                                                                                        \
    do {                                                                                                             \
        static ::lc::LogSite lcLogSite(__FILE__, __LINE__);                                                          \
        if (!lcLogSite.folds())                                                                                      \
            ::lc::Log::logger().log(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__func__)}, level, \
                                    __VA_ARGS__);                                                                    \
    } while (false)
#define LC_LOG_DEBUG(...) LC_LOG_AT(spdlog::level::debug, __VA_ARGS__)
#define LC_LOG_INFO(...) LC_LOG_AT(spdlog::level::info, __VA_ARGS__)
#define LC_LOG_WARN(...) LC_LOG_AT(spdlog::level::warn, __VA_ARGS__)
#define LC_LOG_ERROR(...) LC_LOG_AT(spdlog::level::err, __VA_ARGS__)
