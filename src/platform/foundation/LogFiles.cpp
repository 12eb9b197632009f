#include "platform/foundation/LogFiles.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/UnfoldedLogLines.h"

#include <QString>

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <ctime>
#include <string_view>
#include <system_error>

namespace lc {
namespace {

std::string dayOf(spdlog::log_clock::time_point time)
{
    const std::time_t seconds = spdlog::log_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string fileName(const std::string& base, const std::string& day)
{
    return base + "_" + day + ".log";
}

// Whether `name` is that of a day's file, <base>_YYYY-MM-DD.log in ASCII digits. Read by hand: a regular
// expression would bring the locale machinery and the expression compiler into every start.
bool isDayFileName(std::string_view name, std::string_view base)
{
    constexpr std::string_view shape = "_####-##-##.log";
    if (name.size() != base.size() + shape.size() || name.substr(0, base.size()) != base)
        return false;
    name.remove_prefix(base.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == '#' ? !digit : name[i] != shape[i])
            return false;
    }
    return true;
}

} // namespace

FoldingSink::FoldingSink(std::vector<spdlog::sink_ptr> sinks, LogLimits limits)
    : spdlog::sinks::dist_sink<std::mutex>(std::move(sinks)), limits_(limits)
{
}

void FoldingSink::pass(const spdlog::details::log_msg& message)
{
    spdlog::sinks::dist_sink<std::mutex>::sink_it_(message);
}

void FoldingSink::sink_it_(const spdlog::details::log_msg& message)
{
    if (limits_.linesPerInterval <= 0 || !message.source.filename || UnfoldedLogLines::active()) {
        pass(message);
        return;
    }
    const std::pair<std::string_view, int> probe{message.source.filename, message.source.line};
    auto entry = tallies_.find(probe);
    if (entry == tallies_.end()) {
        entry = tallies_.emplace(Kind{probe.first, probe.second}, Tally{}).first;
        entry->second.started = message.time;
    } else if (message.time - entry->second.started >= limits_.interval) {
        reportFolded(entry->first, entry->second, message.time);
    }
    Tally& tally = entry->second;
    if (tally.written < limits_.linesPerInterval) {
        // The last line this interval takes: until it is over, the statement counts its lines itself.
        if (++tally.written == limits_.linesPerInterval) {
            LogSite::foldUntil(entry->first.first, entry->first.second, tally.started + limits_.interval);
            LogFiles::flushBy(tally.started + limits_.interval);
        }
        pass(message);
        return;
    }
    ++tally.folded;
    tally.level = std::max(tally.level, message.level);
}

void FoldingSink::flush_()
{
    const auto now = spdlog::log_clock::now();
    for (auto& [kind, tally] : tallies_)
        if (now - tally.started >= limits_.interval
            && (tally.folded > 0 || LogSite::skipped(kind.first, kind.second, false) > 0))
            reportFolded(kind, tally, now);
    spdlog::sinks::dist_sink<std::mutex>::flush_();
}

void FoldingSink::reportFolded(const Kind& kind, Tally& tally, spdlog::log_clock::time_point now)
{
    tally.folded += LogSite::skipped(kind.first, kind.second, true);
    if (tally.folded > 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(now - tally.started).count() / 1000.0;
        const std::string text = fmt::format("[Log] {} more lines of this kind were folded in the last {:.1f} s",
                                             tally.folded, seconds);
        const spdlog::details::log_msg summary(now, spdlog::source_loc{kind.first.c_str(), kind.second, ""},
                                               spdlog::string_view_t("Lumacaster2"), tally.level,
                                               spdlog::string_view_t(text));
        pass(summary);
    }
    tally = Tally{now, 0, 0, spdlog::level::info};
}

CappedDailyFileSink::CappedDailyFileSink(std::filesystem::path folder, std::string base, LogLimits limits)
    : folder_(std::move(folder)), base_(std::move(base)), limits_(limits), file_([] {
          // Each file is made owner-only before spdlog opens it, so it never exists with wider rights.
          spdlog::file_event_handlers events;
          events.before_open = [](const spdlog::filename_t& name) {
              PrivateFiles::ensureFile(QString::fromStdString(name), FileAccess::OwnerOnly);
          };
          return events;
      }())
{
    openDay(dayOf(spdlog::log_clock::now()));
}

std::vector<std::filesystem::path> CappedDailyFileSink::dayFiles(const std::filesystem::path& folder,
                                                                 const std::string& base)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && isDayFileName(entry.path().filename().native(), base))
            found.push_back(entry.path());
    // The date in the name orders them.
    std::sort(found.begin(), found.end());
    return found;
}

void CappedDailyFileSink::openDay(const std::string& day)
{
    file_.close();
    file_.open((folder_ / fileName(base_, day)).string(), false);
    day_ = day;
    // Counted here from now on: the file's size on disk lags behind what the stream still buffers.
    written_ = file_.size();
    full_ = written_ >= limits_.fileBytes;
    makeRoom();
}

void CappedDailyFileSink::makeRoom()
{
    const std::filesystem::path current = folder_ / fileName(base_, day_);
    std::vector<std::filesystem::path> older = dayFiles(folder_, base_);
    older.erase(std::remove(older.begin(), older.end(), current), older.end());
    // Everything else in the folder counts too (other programs' logs), but only our own days are removed.
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
        if (entry.is_regular_file(error) && entry.path() != current)
            total += entry.file_size(error);
    auto it = older.begin();
    while (it != older.end()
           && (static_cast<int>(older.end() - it) > limits_.keptFiles || total + limits_.fileBytes > limits_.folderBytes)) {
        std::error_code sizeError;
        const std::uintmax_t size = std::filesystem::file_size(*it, sizeError);
        if (std::filesystem::remove(*it, error) && !sizeError)
            total -= std::min(total, size);
        ++it;
    }
}

void CappedDailyFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    const std::string day = dayOf(message.time);
    if (day != day_)
        openDay(day);
    if (full_)
        return;
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    if (written_ + line.size() <= limits_.fileBytes) {
        file_.write(line);
        written_ += line.size();
        return;
    }
    // One last line says why the day's file ends here.
    full_ = true;
    const std::string text = fmt::format("[Log] this file reached its limit of {} bytes; the rest of the day is left out",
                                         limits_.fileBytes);
    const spdlog::details::log_msg note(message.time, spdlog::source_loc{}, message.logger_name, spdlog::level::warn,
                                        spdlog::string_view_t(text));
    spdlog::memory_buf_t last;
    formatter_->format(note, last);
    file_.write(last);
    written_ += last.size();
    file_.flush();
}

void CappedDailyFileSink::flush_()
{
    file_.flush();
}

} // namespace lc
