#include "audio-driver/host/HostLog.h"

#include <spdlog/sinks/stdout_sinks.h>

namespace lc::audiohost {

void setUpLog()
{
    auto logger = spdlog::stdout_logger_mt("lumacaster2-audio-host");
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v (%s:%# %!)");
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

} // namespace lc::audiohost
