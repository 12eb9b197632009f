#include "platform/foundation/Log.h"
#include "platform/foundation/LogFiles.h"
#include "platform/foundation/UnfoldedLogLines.h"

#include "FileModes.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;

TEST(Log, DailyFileCarriesComponentFileFunctionAndLine)
{
    QTemporaryDir dir;
    Log::setup(dir.path().toStdString() + "/logs");
    const int line = __LINE__ + 1;
    LC_LOG_INFO("[SocketManager] send hi {}", QString("failure"));
    Log::flush();

    const QStringList files = QDir(dir.path() + "/logs").entryList({"Lumacaster2_*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(dir.path() + "/logs/" + files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("[SocketManager] send hi failure"));
    EXPECT_TRUE(text.contains(QString("LogTest.cpp:TestBody:%1").arg(line))) << text.toStdString();
    Log::setupConsoleOnly();
    Log::logger().set_level(spdlog::level::warn);
}

TEST(Log, TheFileFollowsWithinSecondsWithoutAWarning)
{
    QTemporaryDir dir;
    Log::setup(dir.path().toStdString() + "/logs");
    LC_LOG_INFO("[Log] an ordinary line");
    // No flush here and no warning: the periodic flush alone must bring the line to the file.
    const auto fileText = [&] {
        const QStringList files = QDir(dir.path() + "/logs").entryList({"Lumacaster2_*.log"}, QDir::Files);
        QFile file(dir.path() + "/logs/" + files.value(0));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(test::waitUntil([&] { return fileText().contains("[Log] an ordinary line"); }, 10000));
    Log::setupConsoleOnly();
    Log::logger().set_level(spdlog::level::warn);
}

TEST(Log, DefaultFolderIsTheXdgStateFolder)
{
    EXPECT_EQ(QString::fromStdString(Log::defaultDirectory().string()),
              qEnvironmentVariable("XDG_STATE_HOME") + "/Lumacaster2");
}

TEST(Log, CaptureSeesEveryLevel)
{
    test::LogCapture capture;
    LC_LOG_DEBUG("[A] debug {}", 1);
    LC_LOG_ERROR("[A] error {}", 2);
    EXPECT_TRUE(capture.contains("[A] debug 1"));
    EXPECT_TRUE(capture.contains("[A] error 2"));
}

TEST(Log, TheFolderAndTheDailyFileAreOwnerOnlyWhateverTheUmask)
{
    for (const mode_t mask : {mode_t{0000}, mode_t{0022}}) {
        SCOPED_TRACE(test::octal(static_cast<int>(mask)).toStdString());
        QTemporaryDir dir;
        test::UmaskScope scope(mask);
        Log::setup(dir.path().toStdString() + "/state/Lumacaster2");
        LC_LOG_WARN("[LogTest] written");
        Log::flush();
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/state")), "0700");
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/state/Lumacaster2")), "0700");
        const QStringList files = QDir(dir.path() + "/state/Lumacaster2").entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/state/Lumacaster2/" + files.first())), "0600");
        Log::setupConsoleOnly();
        Log::logger().set_level(spdlog::level::warn);
    }
}

TEST(Log, SecretsAreMaskedInEveryLineAndEverySink)
{
    QTemporaryDir dir;
    Log::forgetSecrets();
    Log::addSecret("0123456789abcdef");
    Log::addSecret("0123456789abcdef-longer");
    Log::addSecret("abc"); // too short to be a secret worth masking
    {
        test::LogCapture capture;
        LC_LOG_INFO("[LogTest] key {} and {} and {}", "0123456789abcdef", "x0123456789abcdef-longery", "abc");
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines().front(), "[LogTest] key [redacted] and x[redacted]y and abc");
    }
    Log::setup(dir.path().toStdString());
    LC_LOG_ERROR("[LogTest] value=0123456789abcdef");
    Log::flush();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(dir.path() + "/" + files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[LogTest] value=[redacted]")) << text.toStdString();
    EXPECT_FALSE(text.contains("0123456789abcdef"));
    Log::forgetSecrets();
    Log::setupConsoleOnly();
    Log::logger().set_level(spdlog::level::warn);
}

namespace {

QString dayFileText(const QString& folder)
{
    const QStringList files = QDir(folder).entryList({"Lumacaster2_*.log"}, QDir::Files, QDir::Name);
    QFile file(folder + "/" + files.value(files.size() - 1));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void loggedAgain()
{
    LC_LOG_INFO("[LogTest] the same statement again");
}

void backToConsole()
{
    Log::setupConsoleOnly();
    Log::logger().set_level(spdlog::level::warn);
}

// A log in `folder` that folds one statement after `lines` lines for `interval`; then `floods` lines of it.
void floodedFoldingLog(const QString& folder, int lines, std::chrono::milliseconds interval, int floods)
{
    LogLimits limits;
    limits.linesPerInterval = lines;
    limits.interval = interval;
    LogFiles::setup(folder.toStdString(), limits);
    for (int i = 0; i < floods; ++i)
        loggedAgain();
}

} // namespace

TEST(Log, RepeatedLinesOfOneKindAreFoldedIntoACount)
{
    QTemporaryDir dir;
    floodedFoldingLog(dir.path(), 3, std::chrono::milliseconds(1500), 1000);
    LC_LOG_INFO("[LogTest] another kind of line");
    Log::flush();
    QString text = dayFileText(dir.path());
    EXPECT_EQ(text.count("the same statement again"), 3) << text.toStdString();
    EXPECT_EQ(text.count("another kind of line"), 1);
    EXPECT_FALSE(text.contains("folded"));

    // Once the interval is over, the periodic flush reports the count, and the kind may write again.
    EXPECT_TRUE(test::waitUntil([&] {
        Log::flush();
        return dayFileText(dir.path()).contains("[Log] 997 more lines of this kind were folded");
    }, 5000)) << dayFileText(dir.path()).toStdString();
    loggedAgain();
    Log::flush();
    text = dayFileText(dir.path());
    EXPECT_EQ(text.count("the same statement again"), 4);
    EXPECT_LT(text.indexOf("997 more lines"), text.lastIndexOf("the same statement again"));
    backToConsole();
}

// The log's own flush, with no line after the flood and no flush asked for, writes the count once the
// interval is over.
TEST(Log, TheFoldedCountReachesTheFileWhenItsIntervalEndsWithNothingElseLogged)
{
    QTemporaryDir dir;
    floodedFoldingLog(dir.path(), 2, std::chrono::milliseconds(1200), 50);
    EXPECT_TRUE(test::waitUntil([&] { return dayFileText(dir.path()).contains("[Log] 48 more lines of this kind were folded"); },
                                10000))
        << dayFileText(dir.path()).toStdString();
    backToConsole();
}

// A dump that a user sends for support comes from one statement in a loop: written in an unfolded scope,
// every line of it is in the file, also when that statement was folding already; after the scope the
// statement folds again.
TEST(Log, LinesOfAnUnfoldedScopeAreWrittenWhole)
{
    QTemporaryDir dir;
    LogLimits limits;
    limits.linesPerInterval = 3;
    limits.interval = std::chrono::milliseconds(60000);
    LogFiles::setup(dir.path().toStdString(), limits);
    for (int i = 0; i < 10; ++i)
        loggedAgain();
    {
        const UnfoldedLogLines whole;
        for (int i = 0; i < 130; ++i)
            loggedAgain();
    }
    for (int i = 0; i < 10; ++i)
        loggedAgain();
    Log::flush();
    const QString text = dayFileText(dir.path());
    EXPECT_EQ(text.count("the same statement again"), 3 + 130) << text.toStdString();
    backToConsole();
}

namespace {

// A log argument that counts how often the log formats it.
struct Counted {
    int* formatted;
};

} // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const Counted& counted, Context& ctx) const
    {
        ++*counted.formatted;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

// A flood of one statement costs a count, not a line: once it folds, its arguments are not formatted;
// the count still comes out whole, and a logger set up again lets the statement write at once.
TEST(Log, AFoldingStatementFormatsNothingAndItsCountStaysWhole)
{
    QTemporaryDir dir;
    LogLimits limits;
    limits.linesPerInterval = 3;
    limits.interval = std::chrono::milliseconds(1500);
    int formatted = 0;
    const auto flood = [&](int lines) {
        for (int i = 0; i < lines; ++i)
            LC_LOG_INFO("[LogTest] flooded {}", Counted{&formatted});
    };
    LogFiles::setup(dir.path().toStdString(), limits);
    flood(500);
    EXPECT_EQ(formatted, 3);
    EXPECT_TRUE(test::waitUntil([&] {
        Log::flush();
        return dayFileText(dir.path()).contains("[Log] 497 more lines of this kind were folded");
    }, 5000)) << dayFileText(dir.path()).toStdString();

    QTemporaryDir again;
    LogFiles::setup(again.path().toStdString(), limits);
    flood(3);
    flood(3);
    Log::flush();
    EXPECT_EQ(dayFileText(again.path()).count("[LogTest] flooded counted"), 3) << dayFileText(again.path()).toStdString();
    LogFiles::setup(dir.path().toStdString(), limits);
    flood(1);
    Log::flush();
    EXPECT_EQ(formatted, 3 + 3 + 1);
    backToConsole();
}

TEST(Log, ADayFileStopsAtItsCapWithOneLineSayingSo)
{
    QTemporaryDir dir;
    LogLimits limits;
    limits.linesPerInterval = 0; // nothing folded: every line counts against the cap
    limits.fileBytes = 64 * 1024;
    LogFiles::setup(dir.path().toStdString(), limits);
    // Lines with no number in them: the run's output is searched for the tests' four-digit codes.
    const std::string payload(2000, 'p');
    for (int i = 0; i < 100; ++i)
        LC_LOG_INFO("[LogTest] a long line {}", payload);
    Log::flush();
    const QStringList files = QDir(dir.path()).entryList({"Lumacaster2_*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = dir.path() + "/" + files.first();
    EXPECT_LE(QFileInfo(path).size(), 64 * 1024 + 512);
    EXPECT_GT(QFileInfo(path).size(), 62 * 1024);
    const QStringList lines = dayFileText(dir.path()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("[Log] this file reached its limit of 65536 bytes")) << lines.last().toStdString();
    EXPECT_EQ(dayFileText(dir.path()).count("reached its limit"), 1);
    backToConsole();
}

TEST(Log, TheFolderKeepsTheNewestDaysWithinItsCap)
{
    struct Case {
        const char* name;
        std::uintmax_t folderBytes;
        QStringList kept;
    };
    const QStringList days = {"01", "02", "03", "04", "05", "06", "07", "08", "09"};
    const auto dayName = [](const QString& day) { return QString("Lumacaster2_2020-01-%1.log").arg(day); };
    const Case cases[] = {
        // Room for all: the seven newest days stay.
        {"seven days", 100 * 1024 * 1024, days.mid(2)},
        // 50 KiB of another program's log and room for today's 100 KiB leave 450 KiB: four old days.
        {"the folder cap", 600 * 1024, days.mid(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const QString& day : days) {
            QFile file(dir.path() + "/" + dayName(day));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(100 * 1024, 'o'));
        }
        QFile other(dir.path() + "/lumacaster2-audio-host.log");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(QByteArray(50 * 1024, 'a'));
        other.close();
        // Names of no day's file of this log, however close: never counted, never removed.
        const QStringList strangers = {"Lumacaster2_2019-12-3.log", "Lumacaster2_2019-12-31.log.1",
                                       "XLumacaster2_2019-12-31.log", "Lumacaster2_2019-12-3x.log"};
        for (const QString& name : strangers)
            test::writeFile(dir, name, "s");

        LogLimits limits;
        limits.fileBytes = 100 * 1024;
        limits.folderBytes = c.folderBytes;
        LogFiles::setup(dir.path().toStdString(), limits);
        LC_LOG_WARN("[LogTest] today");
        Log::flush();
        QStringList expected;
        for (const QString& day : c.kept)
            expected << dayName(day);
        QStringList present = QDir(dir.path()).entryList({"Lumacaster2_2020-*.log"}, QDir::Files, QDir::Name);
        EXPECT_EQ(present, expected);
        EXPECT_TRUE(QFile::exists(dir.path() + "/lumacaster2-audio-host.log"));
        for (const QString& name : strangers)
            EXPECT_TRUE(QFile::exists(dir.path() + "/" + name)) << name.toStdString();
        EXPECT_TRUE(dayFileText(dir.path()).contains("[LogTest] today"));
        backToConsole();
    }
}
