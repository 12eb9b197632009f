#pragma once

// The host's log: one line per event on standard output, each starting with its component tag, with
// the file, function and line of the call.

#include <spdlog/spdlog.h>

namespace lc::audiohost {

// Console output, flushed line by line so that a supervisor reading a pipe sees each state at once.
void setUpLog();

} // namespace lc::audiohost

#define LC_HOST_LOG(level, ...)                                                                     \
    spdlog::default_logger_raw()->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, level, __VA_ARGS__)
#define LC_HOST_INFO(...) LC_HOST_LOG(spdlog::level::info, __VA_ARGS__)
#define LC_HOST_WARN(...) LC_HOST_LOG(spdlog::level::warn, __VA_ARGS__)
#define LC_HOST_ERROR(...) LC_HOST_LOG(spdlog::level::err, __VA_ARGS__)
