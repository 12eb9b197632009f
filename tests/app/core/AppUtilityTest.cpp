#include "app/core/AppUtility.h"

#include "platform/system/LocalNetworkPolicy.h"

#include <QDir>
#include <QTemporaryDir>

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;
using lc::test::LogCapture;
using lc::test::ManualClockScope;
using lc::test::writeFile;

namespace {

const QString kShell = QStringLiteral("/bin/sh");

std::optional<QString> shell(const char* script, std::optional<double> limit = 30.0)
{
    return runWithTimeout(kShell, {QStringLiteral("-c"), QString::fromLatin1(script)}, limit);
}

} // namespace

TEST(RunWithTimeout, GivesTheOutputOnlyForACleanExit)
{
    struct Case {
        const char* script;
        std::optional<QString> output;
    };
    const Case cases[] = {
        {"printf 'a\\n\\nb\\n'", QStringLiteral("a\n\nb\n")},
        {"echo partial; exit 1", std::nullopt},
        {"printf '\\377\\376'", std::nullopt}, // not UTF-8
        {"printf ''", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell(c.script), c.output) << c.script;
    EXPECT_EQ(shell("echo no limit", std::nullopt), QStringLiteral("no limit\n"));
}

TEST(RunWithTimeout, AnOverrunIsLoggedWithItsLimitAndGivesNothing)
{
    LogCapture log;
    EXPECT_FALSE(runWithTimeout(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, 0.25));
    EXPECT_TRUE(log.contains("[AppUtility] /bin/sleep exceeded 0.250000s, terminating"));
}

TEST(RunWithTimeout, AProgramThatCannotStartIsLogged)
{
    LogCapture log;
    EXPECT_FALSE(runWithTimeout(QStringLiteral("/nonexistent/tool"), {}, 1.0));
    EXPECT_TRUE(log.contains("[AppUtility] failed to launch /nonexistent/tool: No such file or directory"));
}

TEST(FindApplicationURL, FindsTheDesktopFileTheDesktopWouldUse)
{
    QTemporaryDir home;
    const QByteArray dataHome = (home.path() + "/data").toUtf8();
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_DATA_DIRS", (home.path() + "/system").toUtf8());
    QDir().mkpath(home.path() + "/data/applications");
    QDir().mkpath(home.path() + "/system/applications");
    writeFile(home, "data/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    writeFile(home, "system/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    writeFile(home, "system/applications/org.example.Agent.desktop",
              "[Desktop Entry]\nType=Application\nName=Agent\nNoDisplay=true\n");

    EXPECT_EQ(findApplicationURL("org.example.Editor.desktop"), home.path() + "/data/applications/org.example.Editor.desktop");
    EXPECT_EQ(findApplicationURL("org.example.Agent.desktop"), home.path() + "/system/applications/org.example.Agent.desktop");
    EXPECT_FALSE(findApplicationURL("org.example.Missing.desktop"));
    // The identifier is only ever a file name: no path, no query.
    EXPECT_FALSE(findApplicationURL("../applications/org.example.Editor.desktop"));

    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);
}

TEST(IsBackgroundOnlyApp, AppliesToEntriesKeptOutOfMenusAndToNonApplications)
{
    struct Case {
        const char* type;
        bool noDisplay;
        bool backgroundOnly;
    };
    const Case cases[] = {
        {"Application", false, false},
        {"Application", true, true},
        {"Link", false, true},
        {"", false, true},
    };
    for (const Case& c : cases) {
        DesktopEntry entry;
        entry.type = QString::fromLatin1(c.type);
        entry.noDisplay = c.noDisplay;
        EXPECT_EQ(isBackgroundOnlyApp(entry), c.backgroundOnly) << c.type << ' ' << c.noDisplay;
    }
}

TEST(SystemTexts, HardwareAndVersionAreNeverEmpty)
{
    EXPECT_FALSE(hardwareModel().isEmpty());
    EXPECT_FALSE(cpuBrandString().isEmpty());
    EXPECT_FALSE(appVersion().isEmpty());
}

class LocalNetworkProbe : public ::testing::Test {
protected:
    void SetUp() override { LocalNetworkPolicy::setShared(&policy_); }
    void TearDown() override { LocalNetworkPolicy::setShared(nullptr); }

    void probe()
    {
        requestLocalNetworkAuthorizationPolicyDenied("_quillpath._tcp.", Duration(5000),
                                                     [this](bool denied) { answers_.push_back(denied); });
    }

    ManualClockScope clock_;
    ScriptedLocalNetworkPolicy policy_;
    std::vector<bool> answers_;
};

TEST_F(LocalNetworkProbe, AnswersOnceWithWhicheverComesFirst)
{
    using State = LocalNetworkPolicyBrowser::State;
    struct Case {
        const char* name;
        std::optional<State> reported;
        bool advancePastLimit;
        std::vector<bool> answers;
    };
    const Case cases[] = {
        {"denied at once", State::waitingPolicyDenied, false, {true}},
        {"denied, then the limit passes", State::waitingPolicyDenied, true, {true}},
        {"ready: only the limit answers", State::ready, true, {false}},
        {"waiting for another reason", State::waitingOther, true, {false}},
        {"failed", State::failed, true, {false}},
        {"nothing yet", std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers_.clear();
        probe();
        EXPECT_EQ(policy_.lastServiceType(), "_quillpath._tcp.");
        if (c.reported)
            policy_.report(*c.reported);
        test::pump();
        if (c.advancePastLimit)
            clock_.clock.advance(Duration(5000));
        test::pump();
        EXPECT_EQ(answers_, c.answers);
        if (!c.answers.empty()) {
            EXPECT_EQ(policy_.browsersRunning(), 0) << "the browser is cancelled once answered";
        }
        clock_.clock.advance(Duration(5000));
        test::pump();
    }
}

TEST(LocalNetworkProbeOnLinux, AnswersNotDeniedAtOnce)
{
    ManualClockScope clock;
    std::vector<bool> answers;
    requestLocalNetworkAuthorizationPolicyDenied("_quillpath._tcp.", Duration(5000),
                                                 [&answers](bool denied) { answers.push_back(denied); });
    EXPECT_TRUE(test::waitUntil([&answers] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(clock.clock.pendingTimers(), 0);
}
