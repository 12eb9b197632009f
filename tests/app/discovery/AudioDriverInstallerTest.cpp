#include "app/discovery/AudioDriverInstaller.h"

#include "app/core/Audio.h"
#include "PrivatePipeWire.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

using namespace lc;
using lc::test::PrivatePipeWire;
using lc::test::writeFile;

namespace {

using Outcome = AudioDriverInstaller::Outcome;

// The host and modules of this build, found the way the application finds them from its own folder.
std::optional<AudioDriverFiles> builtFiles()
{
    return AudioDriverFiles::carried(QStringLiteral(LC_BINARY_DIR "/src/app"));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool processRuns(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 && QFile::exists(QStringLiteral("/proc/%1/exe").arg(pid));
}

// Every folder of the installation inside one temporary profile; restored afterwards.
class Installation : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = AudioDriverInstaller::environment();
        AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
        env.installFolder = root_.path() + "/data/Lumacaster2/audio-driver";
        env.unitFolder = root_.path() + "/config/systemd/user";
        env.runtimeFolder = root_.path() + "/runtime/Lumacaster2";
        env.logFolder = root_.path() + "/state";
        env.carriedFiles = builtFiles;
        env.hasUserManager = [] { return false; };
        env.isSoundServerReachable = [] { return true; };
    }

    void TearDown() override
    {
        // Only the host this test had started is ended, by its id.
        if (const auto pid = AudioDriverInstaller::runningHostPid()) {
            ::kill(static_cast<pid_t>(*pid), SIGTERM);
            EXPECT_TRUE(test::waitUntil([pid] { return !processRuns(*pid); }, 20000));
        }
        AudioDriverInstaller::environment() = saved_;
    }

    QTemporaryDir root_;
    AudioDriverInstaller::Environment saved_;
};

} // namespace

TEST(AudioDriverUnit, QuotesTheHostPathAsOneWordOfTheCommandLine)
{
    struct Case {
        const char* path;
        const char* quoted;
    };
    const Case cases[] = {
        {"/home/al/.local/share/Lumacaster2/audio-driver/lumacaster2-audio-host",
         "\"/home/al/.local/share/Lumacaster2/audio-driver/lumacaster2-audio-host\""},
        {"/home/my user/host", "\"/home/my user/host\""},
        {"/home/o\"brien/host", "\"/home/o\\\"brien/host\""},
        {"/home/100%/host", "\"/home/100%%/host\""},
        {"/home/$USER/host", "\"/home/$$USER/host\""},
        {"/home/back\\slash/host", "\"/home/back\\\\slash/host\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioDriverInstaller::systemdQuote(QString::fromUtf8(c.path)), QString::fromUtf8(c.quoted)) << c.path;

    const QString unit = AudioDriverInstaller::unitText("/home/my user/host");
    EXPECT_TRUE(unit.contains("\nExecStart=\"/home/my user/host\"\n"));
    EXPECT_TRUE(unit.contains("[Install]\nWantedBy=default.target\n"));
}

TEST(AudioDriverFiles, TheBuildTreeCarriesTheHostAndBothModules)
{
    const auto files = builtFiles();
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->host.endsWith("/lumacaster2-audio-host"));
    EXPECT_TRUE(files->speakers.endsWith("/Lumacaster2Speakers.so"));
    EXPECT_TRUE(files->microphone.endsWith("/Lumacaster2Microphone.so"));

    QTemporaryDir empty;
    EXPECT_FALSE(AudioDriverFiles::carried(empty.path()));
    // The installed layout: bin/ beside lib/lumacaster2/.
    QDir().mkpath(empty.path() + "/bin");
    QDir().mkpath(empty.path() + "/lib/lumacaster2");
    writeFile(empty, "bin/lumacaster2-audio-host", "host");
    writeFile(empty, "lib/lumacaster2/Lumacaster2Speakers.so", "s");
    writeFile(empty, "lib/lumacaster2/Lumacaster2Microphone.so", "m");
    const auto installed = AudioDriverFiles::carried(empty.path() + "/bin");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->speakers, empty.path() + "/lib/lumacaster2/Lumacaster2Speakers.so");
    EXPECT_EQ(AudioDriverFiles::speakersPath(empty.path() + "/bin"), installed->speakers);
}

TEST_F(Installation, DevicesThatExistAlreadyAreLeftAlone)
{
    AudioDriverInstaller::environment().isVirtualAudioInstalled = [] { return true; };
    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::alreadyInstalled);
    EXPECT_FALSE(QDir(AudioDriverInstaller::installFolder()).exists());
}

TEST_F(Installation, WithoutASoundServerNothingIsInstalled)
{
    AudioDriverInstaller::environment().isVirtualAudioInstalled = [] { return false; };
    AudioDriverInstaller::environment().isSoundServerReachable = [] {
        return PulseAudioDeviceList("unix:/nonexistent/pulse/native").devices().has_value();
    };
    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::noSoundServer);
    EXPECT_FALSE(QDir(AudioDriverInstaller::installFolder()).exists());
}

TEST_F(Installation, AnInstallationWithoutTheFilesDoesNothing)
{
    AudioDriverInstaller::environment().isVirtualAudioInstalled = [] { return false; };
    AudioDriverInstaller::environment().carriedFiles = [] { return std::optional<AudioDriverFiles>(); };
    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::filesMissing);
    EXPECT_FALSE(QDir(AudioDriverInstaller::installFolder()).exists());
}

TEST_F(Installation, WithAUserManagerTheUnitIsWrittenThenEnabledAndStarted)
{
    // systemctl stands in for the user manager here: it records how it was called.
    const QString calls = root_.path() + "/systemctl-calls";
    const QString systemctl =
        writeFile(root_, "systemctl", QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(calls).toUtf8());
    QFile::setPermissions(systemctl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    env.isVirtualAudioInstalled = [] { return false; };
    env.systemctl = systemctl;
    env.hasUserManager = [] { return true; };

    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedByUserManager);
    const QString host = AudioDriverInstaller::installFolder() + "/lumacaster2-audio-host";
    EXPECT_EQ(readAll(calls), "--user daemon-reload\n--user enable --now lumacaster2-audio-host.service\n");
    EXPECT_EQ(QString::fromUtf8(readAll(env.unitFolder + "/lumacaster2-audio-host.service")),
              AudioDriverInstaller::unitText(host));
    EXPECT_EQ(readAll(host), readAll(builtFiles()->host));
    EXPECT_TRUE(QFileInfo(host).isExecutable());
    EXPECT_EQ(readAll(AudioDriverInstaller::installFolder() + "/Lumacaster2Speakers.so"), readAll(builtFiles()->speakers));
    EXPECT_EQ(readAll(AudioDriverInstaller::installFolder() + "/Lumacaster2Microphone.so"),
              readAll(builtFiles()->microphone));
}

TEST_F(Installation, AFailingUserManagerIsLoggedAndTriedAgainNextTime)
{
    const QString systemctl = writeFile(root_, "systemctl", "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(systemctl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    env.isVirtualAudioInstalled = [] { return false; };
    env.systemctl = systemctl;
    env.hasUserManager = [] { return true; };
    test::LogCapture log;
    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startFailed);
    EXPECT_TRUE(log.contains("[AudioDriverInstaller] the user manager did not reload its units"));
    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startFailed);
}

TEST_F(Installation, BothDevicesAppearUnderPipeWireAndASecondAppearanceDoesNothing)
{
    PrivatePipeWire pipewire;
    LC_START_PRIVATE_PIPEWIRE(pipewire);
    pipewire.applyToThisProcess();
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    env.isVirtualAudioInstalled = saved_.isVirtualAudioInstalled;
    env.isSoundServerReachable = saved_.isSoundServerReachable;
    ASSERT_FALSE(Audio::isVirtualAudioInstalled());

    ASSERT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedDirectly);
    const std::optional<qint64> host = AudioDriverInstaller::runningHostPid();
    ASSERT_TRUE(host);
    ASSERT_TRUE(test::waitUntil([] { return Audio::isVirtualAudioInstalled(); }, 30000))
        << readAll(root_.path() + "/state/audio-host.log").toStdString();

    // pactl sees the two devices under the names people see.
    std::string sinks;
    std::string sources;
    pipewire.run({"pactl", "list", "sinks"}, &sinks);
    pipewire.run({"pactl", "list", "sources"}, &sources);
    EXPECT_NE(sinks.find("Description: Lumacaster 2 Speakers"), std::string::npos) << sinks;
    EXPECT_NE(sources.find("Description: Lumacaster 2 Microphone"), std::string::npos) << sources;

    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::alreadyInstalled);
    EXPECT_EQ(AudioDriverInstaller::runningHostPid(), host) << "no second host";
}

TEST_F(Installation, AHostThatRunsIsNotStartedTwice)
{
    PrivatePipeWire pipewire;
    LC_START_PRIVATE_PIPEWIRE(pipewire);
    pipewire.applyToThisProcess();
    // As if the devices had not shown up yet.
    AudioDriverInstaller::environment().isVirtualAudioInstalled = [] { return false; };

    ASSERT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedDirectly);
    const std::optional<qint64> host = AudioDriverInstaller::runningHostPid();
    ASSERT_TRUE(host);
    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::alreadyRunning);
    EXPECT_EQ(AudioDriverInstaller::runningHostPid(), host);
}
