#include "platform/system/ChildProcess.h"

#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>

using namespace lc;

namespace {

const QString kShell = QStringLiteral("/bin/sh");
// A time limit that a child overruns on purpose, long enough for a shell to start and do its first
// steps even when every core is busy.
constexpr Duration kRoomToStart{3000};

ChildProcessResult shell(const QString& script, std::optional<Duration> limit = std::nullopt)
{
    return ChildProcess::run(kShell, {QStringLiteral("-c"), script}, limit);
}

} // namespace

TEST(ChildProcess, KeepsTheExitCodeAndTheOutputOfEachEnding)
{
    struct Case {
        const char* script;
        std::optional<int> exitCode;
        std::optional<int> exitSignal;
        QByteArray output;
        bool succeeded;
    };
    const Case cases[] = {
        {"printf 'a\\nb\\n'", 0, std::nullopt, "a\nb\n", true},
        {"echo out; exit 3", 3, std::nullopt, "out\n", false},
        {"exit 1", 1, std::nullopt, "", false},
        {"echo before; kill -KILL $$", std::nullopt, SIGKILL, "before\n", false},
        // Standard error stays the program's own: only standard output is read.
        {"echo to-stderr >&2", 0, std::nullopt, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ChildProcessResult result = shell(QString::fromLatin1(c.script), Duration(30000));
        EXPECT_TRUE(result.launched);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.exitSignal, c.exitSignal);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.succeeded(), c.succeeded);
    }
}

TEST(ChildProcess, ReadsOutputFarBeyondAPipeBufferWhole)
{
    // About 2 MB: a child blocked on a full pipe would never exit if the output were read after the wait.
    const ChildProcessResult result = ChildProcess::run(QStringLiteral("/usr/bin/seq"), {QStringLiteral("1"), QStringLiteral("300000")},
                                                        Duration(60000));
    QByteArray expected;
    for (int i = 1; i <= 300000; ++i)
        expected += QByteArray::number(i) + '\n';
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.size(), expected.size());
    EXPECT_EQ(result.output, expected);
}

TEST(ChildProcess, AChildThatOverrunsIsTerminatedAndReportedAsTimedOut)
{
    const ChildProcessResult result = ChildProcess::run(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, Duration(200));
    EXPECT_TRUE(result.launched);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitSignal, SIGTERM);
    EXPECT_FALSE(result.exitCode);
    EXPECT_FALSE(result.succeeded());
}

TEST(ChildProcess, HelpersOfAnOverrunningChildAreEndedWithIt)
{
    // The background sleep holds the output open; ending only the shell would leave the read waiting.
    // The limit leaves the shell time to print even on a loaded machine (it counts from the launch).
    const ChildProcessResult result = shell(QStringLiteral("echo started; sleep 60 & sleep 60"), kRoomToStart);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.output, "started\n");
}

TEST(ChildProcess, AChildThatIgnoresTerminateIsKilled)
{
    // A terminate that came before the trap was set would end the shell by itself.
    const ChildProcessResult result =
        shell(QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done"), kRoomToStart);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitSignal, SIGKILL);
}

TEST(ChildProcess, AChildThatEndsInTimeIsNotTouched)
{
    const ChildProcessResult result = shell(QStringLiteral("echo done"), Duration(30000));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "done\n");
}

TEST(ChildProcess, WithoutATimeLimitItWaitsForTheChild)
{
    const ChildProcessResult result = shell(QStringLiteral("sleep 0.2; echo late"));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, "late\n");
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyAreWithoutAShell)
{
    const QStringList arguments{QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("'quoted'"),
                                QStringLiteral("; rm -rf /nonexistent")};
    const ChildProcessResult result =
        ChildProcess::run(QStringLiteral("/usr/bin/printf"), QStringList{QStringLiteral("[%s]")} + arguments, Duration(30000));
    EXPECT_EQ(result.output, "[a b][$HOME]['quoted'][; rm -rf /nonexistent]");
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhy)
{
    const ChildProcessResult result = ChildProcess::run(QStringLiteral("/nonexistent/tool"), {}, Duration(1000));
    EXPECT_FALSE(result.launched);
    EXPECT_TRUE(result.launchError.contains(QStringLiteral("No such file"))) << result.launchError.toStdString();
    EXPECT_FALSE(result.exitCode);
}

TEST(ChildProcess, LeavesNoDescriptorOpenBehind)
{
    auto openDescriptors = [] {
        int count = 0;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (readdir(dir))
                ++count;
            closedir(dir);
        }
        return count;
    };
    shell(QStringLiteral("true"));
    const int before = openDescriptors();
    for (int i = 0; i < 5; ++i)
        shell(QStringLiteral("echo x"), Duration(30000));
    EXPECT_EQ(openDescriptors(), before);
}
