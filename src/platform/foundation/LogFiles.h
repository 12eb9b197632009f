#pragma once

// What keeps the log from filling the disk, whatever floods the program: lines of one kind (one log
// statement) beyond a few per interval are folded into a count, each day's file stops growing at its cap,
// and the folder keeps the newest days within its own cap, dropping the oldest first.

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace lc {

struct LogLimits {
    // Lines one log statement may write in each interval; the rest are counted and reported in one line
    // when the interval is over. Zero lines folds nothing.
    int linesPerInterval = 20;
    std::chrono::milliseconds interval{10000};
    // A day's file takes lines up to this size, then one line saying so and nothing more that day.
    std::uintmax_t fileBytes = 16ull * 1024 * 1024;
    // Every file in the folder together; the oldest days go first. The current day's file may still grow
    // to fileBytes within it.
    std::uintmax_t folderBytes = 64ull * 1024 * 1024;
    // Days kept beside the current one (Log::kKeptFiles).
    int keptFiles = 7;
};

class LogFiles {
public:
    // What Log::setup() does, within `limits` instead of the defaults (tests use small ones): console and
    // day files from info level up, unless kLevelVariable names another level (trace, debug, info, warn,
    // error, critical, off).
    static void setup(const std::filesystem::path& directory, const LogLimits& limits);
    static constexpr const char* kLevelVariable = "LC_LOG_LEVEL";
    static spdlog::level::level_enum levelFromEnvironment();
    // The log is flushed by a thread of its own within a second of a line, and again when a folding
    // interval ends, so that its count is written; with nothing to write the thread sleeps. The sinks ask
    // for a flush no later than `time`.
    static void flushBy(spdlog::log_clock::time_point time);
};

// Passes lines on to its sinks, folding what one log statement writes beyond the limit.
class FoldingSink final : public spdlog::sinks::dist_sink<std::mutex> {
public:
    FoldingSink(std::vector<spdlog::sink_ptr> sinks, LogLimits limits);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    // Also reports what was folded in intervals that have ended; a flush is asked for at the end of each
    // interval that folds (LogFiles::flushBy).
    void flush_() override;

private:
    using Kind = std::pair<std::string, int>;
    // Orders kinds by line, then file; finds one from the file name as a log line carries it, without
    // copying the name for every line.
    struct KindOrder {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            if (a.second != b.second)
                return a.second < b.second;
            return std::string_view(a.first) < std::string_view(b.first);
        }
    };
    struct Tally {
        spdlog::log_clock::time_point started;
        int written = 0;
        std::uint64_t folded = 0;
        spdlog::level::level_enum level = spdlog::level::info;
    };
    void pass(const spdlog::details::log_msg& message);
    void reportFolded(const Kind& kind, Tally& tally, spdlog::log_clock::time_point now);

    LogLimits limits_;
    std::map<Kind, Tally, KindOrder> tallies_;
};

// One file a day, "<base>_YYYY-MM-DD.log" in the folder, owner-only, within the limits' caps.
class CappedDailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Throws spdlog::spdlog_ex when the day's file cannot be opened.
    CappedDailyFileSink(std::filesystem::path folder, std::string base, LogLimits limits);

    // The day files of `base` in `folder`, oldest first.
    static std::vector<std::filesystem::path> dayFiles(const std::filesystem::path& folder, const std::string& base);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    void openDay(const std::string& day);
    void makeRoom();

    std::filesystem::path folder_;
    std::string base_;
    LogLimits limits_;
    spdlog::details::file_helper file_;
    std::string day_;
    std::uintmax_t written_ = 0;
    bool full_ = false;
};

} // namespace lc
