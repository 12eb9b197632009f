#include "app/discovery/AudioDriverInstaller.h"

#include "app/core/Audio.h"
#include "app/discovery/DiscoveryViewController.h"
#include "FileModes.h"
#include "PrivatePipeWire.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <thread>

#include <unistd.h>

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

// Every process whose program is `path` or was `path` before it was replaced.
QList<qint64> processesRunning(const QString& path)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        char target[4096];
        const ssize_t length = number ? ::readlink(QFile::encodeName("/proc/" + entry + "/exe").constData(), target,
                                                   sizeof target - 1)
                                      : -1;
        if (length <= 0)
            continue;
        const QString running = QFile::decodeName(QByteArray(target, int(length)));
        if (running == path || running == path + " (deleted)")
            found << pid;
    }
    return found;
}

// A systemctl that records how it was called, in a folder of its own.
class RecordingSystemctl {
public:
    // With `gated`, every call waits until open() is called.
    explicit RecordingSystemctl(bool gated = false)
    {
        const QString wait = gated ? QStringLiteral("while [ ! -e '%1' ]; do sleep 0.02; done\n").arg(gate()) : QString();
        path = writeFile(dir_, "systemctl",
                         QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n%2").arg(callsPath(), wait).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString calls() const { return QString::fromUtf8(readAll(callsPath())); }
    void forget() const { QFile::remove(callsPath()); }
    void open() const { writeFile(dir_, "gate", ""); }

    QString path;

private:
    QString callsPath() const { return dir_.path() + "/calls"; }
    QString gate() const { return dir_.path() + "/gate"; }
    QTemporaryDir dir_;
};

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
        AudioDriverInstaller::waitForBackgroundInstallation();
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
    const RecordingSystemctl systemctl;
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    env.isVirtualAudioInstalled = [] { return false; };
    env.systemctl = systemctl.path;
    env.hasUserManager = [] { return true; };

    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedByUserManager);
    const QString host = AudioDriverInstaller::installFolder() + "/lumacaster2-audio-host";
    EXPECT_EQ(systemctl.calls().toStdString(), "--user daemon-reload\n--user enable --now lumacaster2-audio-host.service\n");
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

// Counts the questions to the sound server; it lists no devices.
class CountingDeviceList final : public AudioDeviceList {
public:
    std::optional<QList<AudioDevice>> devices() override
    {
        ++listings;
        return QList<AudioDevice>();
    }
    std::optional<QString> defaultDevice(AudioDirection) override { return std::nullopt; }
    bool setDefaultDevice(AudioDirection, const QString&) override { return false; }

    std::atomic<int> listings = 0;
};

TEST_F(Installation, ARunningHostOfTheCarriedFilesIsTakenForInstalledWithoutListingTheDevices)
{
    CountingDeviceList devices;
    AudioDeviceList::setShared(&devices);
    const auto restore = qScopeGuard([] { AudioDeviceList::setShared(nullptr); });
    // The application's own question, with no sound server to see the devices on.
    AudioDriverInstaller::environment().isVirtualAudioInstalled = saved_.isVirtualAudioInstalled;
    EXPECT_FALSE(AudioDriverInstaller::carriedHostRuns());

    ASSERT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedDirectly);
    EXPECT_GT(devices.listings, 0) << "nothing ran yet: the devices are asked for";
    ASSERT_TRUE(AudioDriverInstaller::runningHostPid());
    EXPECT_TRUE(AudioDriverInstaller::carriedHostRuns());

    devices.listings = 0;
    EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::alreadyInstalled);
    EXPECT_EQ(devices.listings, 0);

    // Other files carried (an update): the running host is no longer the one wanted.
    AudioDriverInstaller::environment().carriedFiles = [this] {
        std::optional<AudioDriverFiles> files = builtFiles();
        files->speakers = writeFile(root_, "other-speakers.so", "another build");
        return files;
    };
    EXPECT_FALSE(AudioDriverInstaller::carriedHostRuns());
}

// The application carries another build of the host than the one installed (it was updated): a copy
// of the built host with a few bytes more.
class UpdatedInstallation : public Installation {
protected:
    void update()
    {
        const QString updated = updates_.path() + "/lumacaster2-audio-host";
        QFile::remove(updated);
        writeFile(updates_, "lumacaster2-audio-host", readAll(builtFiles()->host) + "\nbuild " + QByteArray::number(++builds_));
        QFile::setPermissions(updated, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        AudioDriverInstaller::environment().carriedFiles = [updated] {
            std::optional<AudioDriverFiles> files = builtFiles();
            files->host = updated;
            return files;
        };
    }

    QTemporaryDir updates_;
    int builds_ = 0;
};

TEST_F(UpdatedInstallation, TheUserManagerRestartsTheHostOnlyAfterAnUpdate)
{
    const RecordingSystemctl systemctl;
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    env.systemctl = systemctl.path;
    env.hasUserManager = [] { return true; };
    const QString reload = "--user daemon-reload\n";
    const QString enableNow = "--user enable --now lumacaster2-audio-host.service\n";
    const QString enableAndRestart =
        "--user enable lumacaster2-audio-host.service\n--user restart lumacaster2-audio-host.service\n";
    struct Step {
        const char* what;
        bool devicesExist;
        bool updated;
        Outcome outcome;
        QString calls;
    };
    const Step steps[] = {
        {"first installation", false, false, Outcome::startedByUserManager, reload + enableNow},
        {"devices missing, same files", false, false, Outcome::startedByUserManager, reload + enableNow},
        {"devices there, same files", true, false, Outcome::alreadyInstalled, ""},
        {"devices there, updated", true, true, Outcome::startedByUserManager, reload + enableAndRestart},
        {"devices missing, updated", false, true, Outcome::startedByUserManager, reload + enableAndRestart},
    };
    for (const Step& step : steps) {
        env.isVirtualAudioInstalled = [&step] { return step.devicesExist; };
        if (step.updated)
            update();
        systemctl.forget();
        EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), step.outcome) << step.what;
        EXPECT_EQ(systemctl.calls().toStdString(), step.calls.toStdString()) << step.what;
        EXPECT_EQ(readAll(AudioDriverInstaller::installedHost()), readAll(env.carriedFiles()->host)) << step.what;
    }
}

TEST_F(UpdatedInstallation, ADirectlyStartedHostIsReplacedByOneRunningTheNewFiles)
{
    // No sound server is needed: a host without one keeps trying to reach it.
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    ASSERT_TRUE(QDir().mkpath(env.installFolder));
    // As the kernel names it.
    const QString installed = QFileInfo(env.installFolder).canonicalFilePath() + "/lumacaster2-audio-host";
    struct Case {
        const char* what;
        bool devicesExist;
        // The installed host is replaced behind the running one's back, the carried files staying.
        bool replacedInPlace;
    };
    const Case cases[] = {
        {"updated while the devices exist", true, false},
        {"updated while the devices are missing", false, false},
        {"the installed file replaced, the devices missing", false, true},
    };
    for (const Case& c : cases) {
        env.isVirtualAudioInstalled = [] { return false; };
        const Outcome first = AudioDriverInstaller::installAudioDrivers();
        ASSERT_TRUE(first == Outcome::startedDirectly || first == Outcome::alreadyRunning) << c.what;
        const std::optional<AudioDriverInstaller::RunningHost> old = AudioDriverInstaller::runningHost();
        ASSERT_TRUE(old) << c.what;
        EXPECT_FALSE(old->stale) << c.what;

        if (c.replacedInPlace) {
            const QString copy = installed + ".new";
            ASSERT_TRUE(QFile::copy(installed, copy));
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(installed).constData()), 0);
        } else {
            update();
        }
        // Once its file is replaced, the kernel names the old host's program as deleted: it is still
        // recognised.
        const std::optional<AudioDriverInstaller::RunningHost> before = AudioDriverInstaller::runningHost();
        ASSERT_TRUE(before) << c.what;
        EXPECT_EQ(before->pid, old->pid) << c.what;
        EXPECT_EQ(before->stale, c.replacedInPlace) << c.what;

        env.isVirtualAudioInstalled = [&c] { return c.devicesExist; };
        EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedDirectly) << c.what;
        const std::optional<AudioDriverInstaller::RunningHost> fresh = AudioDriverInstaller::runningHost();
        ASSERT_TRUE(fresh) << c.what;
        EXPECT_NE(fresh->pid, old->pid) << c.what;
        EXPECT_FALSE(fresh->stale) << c.what;
        EXPECT_FALSE(processRuns(old->pid)) << c.what;
        EXPECT_EQ(processesRunning(installed), QList<qint64>{fresh->pid}) << c.what;
        EXPECT_EQ(readAll(installed), readAll(env.carriedFiles()->host)) << c.what;

        // Nothing changed since: the host that runs is left alone.
        env.isVirtualAudioInstalled = [] { return false; };
        EXPECT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::alreadyRunning) << c.what;
        EXPECT_EQ(AudioDriverInstaller::runningHostPid(), fresh->pid) << c.what;
    }
}

TEST_F(Installation, TheDiscoveryPageInstallsOnAWorkerThreadAndOneRunAtATime)
{
    // The sound server and the user manager answer slowly; the page must not wait for them.
    const RecordingSystemctl systemctl(true);
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    std::mutex mutex;
    std::vector<std::thread::id> queries;
    const auto record = [&] {
        std::lock_guard lock(mutex);
        queries.push_back(std::this_thread::get_id());
    };
    env.isVirtualAudioInstalled = [&] { record(); return false; };
    env.isSoundServerReachable = [&] { record(); return true; };
    env.systemctl = systemctl.path;
    env.hasUserManager = [] { return true; };

    // What every appearance of the discovery page runs.
    const auto appearance = DiscoveryViewController::environment().installAudioDrivers;
    appearance();
    ASSERT_TRUE(test::waitUntil([&] { return systemctl.calls() == "--user daemon-reload\n"; }));
    appearance();
    std::shared_future<Outcome> run = AudioDriverInstaller::installInBackground();
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

    systemctl.open();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(run.get(), Outcome::startedByUserManager);
    // One run, whose queries were all made off the main thread.
    EXPECT_EQ(systemctl.calls().toStdString(), "--user daemon-reload\n--user enable --now lumacaster2-audio-host.service\n");
    std::lock_guard lock(mutex);
    ASSERT_EQ(queries.size(), 2u);
    for (const std::thread::id thread : queries)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(Installation, UnderAnOpenUmaskEverythingWrittenIsTheOwnersAlone)
{
    const test::UmaskScope mask(0);
    const RecordingSystemctl systemctl;
    AudioDriverInstaller::Environment& env = AudioDriverInstaller::environment();
    env.isVirtualAudioInstalled = [] { return false; };
    env.systemctl = systemctl.path;
    env.hasUserManager = [] { return true; };
    ASSERT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedByUserManager);
    env.hasUserManager = [] { return false; };
    ASSERT_EQ(AudioDriverInstaller::installAudioDrivers(), Outcome::startedDirectly);

    const QString host = QDir(env.installFolder).absolutePath() + "/lumacaster2-audio-host";
    const std::map<QString, test::TreeEntry> entries = test::treeModes(root_.path());
    QStringList seen;
    for (const auto& [path, entry] : entries) {
        if (path == root_.path())
            continue;
        seen << QDir(root_.path()).relativeFilePath(path);
        const char* wanted = entry.folder || path == host ? "0700" : "0600";
        EXPECT_FALSE(entry.link) << path.toStdString();
        EXPECT_EQ(test::octal(entry.mode).toStdString(), wanted) << path.toStdString();
    }
    for (const char* written : {"data/Lumacaster2/audio-driver/lumacaster2-audio-host",
                                "data/Lumacaster2/audio-driver/Lumacaster2Speakers.so",
                                "config/systemd/user/lumacaster2-audio-host.service", "state/audio-host.log",
                                "runtime/Lumacaster2/audio-host.pid"})
        EXPECT_TRUE(seen.contains(written)) << written << " in " << seen.join(' ').toStdString();
}
