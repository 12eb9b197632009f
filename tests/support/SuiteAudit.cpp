#include "SuiteAudit.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <atomic>
#include <mutex>
#include <string_view>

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

std::atomic<int> missingTextsExpected{0};

// The interface shows a key for which the table has no text as the bare key: whichever test made it ask
// fails, with the key named.
struct MissingTextCheck : spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        const std::string_view text(message.payload.data(), message.payload.size());
        if (missingTextsExpected.load() == 0 && text.find("[Localization] no text for key") != std::string_view::npos)
            ADD_FAILURE() << text;
    }
    void flush_() override {}
};

} // namespace

MissingTextsExpected::MissingTextsExpected()
{
    ++missingTextsExpected;
}

MissingTextsExpected::~MissingTextsExpected()
{
    --missingTextsExpected;
}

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
    static const spdlog::sink_ptr missingTexts = std::make_shared<MissingTextCheck>();
    std::lock_guard lock(auditMutex());
    if (!keptFileSink() && !keptProfileRoot().isEmpty()) {
        // Beside the program's folders, not in them: the log folder holds only what the program writes.
        const std::filesystem::path folder = (QDir::homePath() + QStringLiteral("/kept-log")).toStdString();
        std::filesystem::create_directories(folder);
        keptFileSink() = std::make_shared<spdlog::sinks::daily_file_sink_mt>(
            (folder / "Lumacaster2.log").string(), 0, 0, false, Log::kKeptFiles);
    }
    if (!keptFileSink())
        return {missingTexts};
    return {missingTexts, keptFileSink()};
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
