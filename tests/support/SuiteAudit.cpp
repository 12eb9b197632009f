#include "SuiteAudit.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <mutex>

namespace lc::test {

namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %^%l%$ %v (%s:%!:%#)";

std::mutex& auditMutex()
{
    static std::mutex mutex;
    return mutex;
}

spdlog::sink_ptr& keptFileSink()
{
    static spdlog::sink_ptr sink;
    return sink;
}

} // namespace

QString keptProfileRoot()
{
    const QString root = qEnvironmentVariable("LC_TEST_KEEP_PROFILES");
    // ctest starts each program in its own folder: only an absolute path means the same place to all.
    return QDir::isAbsolutePath(root) ? root : QString();
}

void noteSecret(const QString& secret)
{
    const QString root = keptProfileRoot();
    if (root.isEmpty() || secret.isEmpty())
        return;
    std::lock_guard lock(auditMutex());
    QDir().mkpath(root + QStringLiteral("/secrets"));
    QFile file(root + QStringLiteral("/secrets/%1.txt").arg(QCoreApplication::applicationPid()));
    // Hexadecimal, one a line: a secret may hold any character.
    if (file.open(QIODevice::Append))
        file.write(secret.toUtf8().toHex() + '\n');
}

std::vector<spdlog::sink_ptr> keptLogSinks()
{
    std::lock_guard lock(auditMutex());
    if (!keptFileSink() && !keptProfileRoot().isEmpty()) {
        // Beside the program's folders, not in them: the log folder holds only what the program writes.
        const std::filesystem::path folder = (QDir::homePath() + QStringLiteral("/kept-log")).toStdString();
        std::filesystem::create_directories(folder);
        keptFileSink() = std::make_shared<spdlog::sinks::daily_file_sink_mt>(
            (folder / "Lumacaster2.log").string(), 0, 0, false, Log::kKeptFiles);
    }
    if (!keptFileSink())
        return {};
    return {keptFileSink()};
}

void installTestLogging()
{
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_level(spdlog::level::warn);
    std::vector<spdlog::sink_ptr> sinks{console};
    for (const auto& sink : keptLogSinks())
        sinks.push_back(sink);
    auto logger = std::make_shared<spdlog::logger>("Lumacaster2", sinks.begin(), sinks.end());
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
    Log::setLogger(std::move(logger));
}

} // namespace lc::test
