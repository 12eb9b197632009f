#pragma once

// CPU time used so far, in milliseconds: by another process (from /proc), or by this one; and another
// process's memory as /proc/PID/status gives it.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/resource.h>
#include <sys/types.h>

namespace lc::bench {

// Below 0 when the process is not there. Summed over its threads from the scheduler's own count in
// nanoseconds, not in clock ticks: a process using a few milliseconds a second needs the finer grain.
inline double processCpuMs(pid_t pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double ns = 0;
    bool found = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long onCpu = 0;
        if (stat >> onCpu) {
            ns += static_cast<double>(onCpu);
            found = true;
        }
    }
    return found ? ns / 1e6 : -1;
}

// A size from /proc/PID/status ("VmRSS:" resident now, "VmHWM:" the highest resident so far), in MB;
// below 0 when the process is not there.
inline double processStatusMB(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size())) / 1024;
    return -1;
}

inline double selfCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace lc::bench
