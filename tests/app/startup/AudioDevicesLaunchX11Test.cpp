// The real executable with a private PipeWire and no user service manager: the discovery page
// installs and starts the audio host, and the virtual speakers and microphone are there at every
// launch, also after the session that started the host has ended, whatever the umask.

#include "FileModes.h"
#include "PrivatePipeWire.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using lc::test::RealApplication;

// Settings of a user who answered the documents and saw the tutorial: the program opens on discovery.
const QByteArray kDocumentsAnswered =
    R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
        "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": false,
        "isDiscoveryTutorial": true})";
const QString kDiscoveryShown = QStringLiteral("main window shown with DiscoveryViewController");

class AudioDevicesLaunchX11 : public testing::TestWithParam<mode_t> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        // The program reaches this sound server; its runtime folder stays the profile's own.
        for (const auto& [variable, value] : pipewire.clientEnvironment()) {
            if (variable == "XDG_RUNTIME_DIR")
                continue;
            saved_.emplace_back(variable, qgetenv(variable.c_str()));
            qputenv(variable.c_str(), QByteArray::fromStdString(value));
        }
    }

    void TearDown() override
    {
        endHost();
        for (const auto& [variable, value] : saved_)
            value.isNull() ? qunsetenv(variable.c_str()) : qputenv(variable.c_str(), value);
    }

    QString hostPath() const { return home.path() + "/data_home/Lumacaster2/audio-driver/lumacaster2-audio-host"; }

    qint64 hostPid() const
    {
        QFile file(home.path() + "/runtime/Lumacaster2/audio-host.pid");
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    bool devicesExist() const { return pipewire.hasDevices("lumacaster2_speakers", "lumacaster2_microphone"); }

    // As the end of the login session does: the host the program started goes, and its devices with it.
    void endHost()
    {
        const qint64 pid = hostPid();
        if (pid <= 0 || !QFile::exists(QStringLiteral("/proc/%1/exe").arg(pid)))
            return;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        EXPECT_TRUE(lc::test::waitUntil([pid] { return !QFile::exists(QStringLiteral("/proc/%1/exe").arg(pid)); },
                                        20000));
    }

    // One launch on discovery until the devices are there; quits the way a logout does.
    void launch(const char* which)
    {
        RealApplication app(home.path(), RealApplication::Launch().withSettings(kDocumentsAnswered).withUmask(GetParam()));
        ASSERT_TRUE(app.waitForOutput(kDiscoveryShown)) << which << "\n" << app.output().toStdString();
        EXPECT_TRUE(lc::test::waitUntil([this] { return devicesExist(); }, 30000))
            << which << "\n" << app.output().toStdString() << "\n" << hostLog().toStdString();
        EXPECT_TRUE(app.terminate()) << which << "\n" << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("cannot start")) << which << "\n" << app.output().toStdString();
        // The start-up narrowing of the profile left the installed host runnable.
        EXPECT_EQ(lc::test::octal(lc::test::modeOf(hostPath())).toStdString(), "0700") << which;
    }

    QByteArray hostLog() const
    {
        QFile file(home.path() + "/state_home/Lumacaster2/audio-host.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    lc::test::PrivatePipeWire pipewire;
    QTemporaryDir home;

private:
    std::vector<std::pair<std::string, QByteArray>> saved_;
};

} // namespace

TEST_P(AudioDevicesLaunchX11, TheDevicesAreThereAtEveryLaunch)
{
    ASSERT_TRUE(QFile::exists(RealApplication::executable()));
    ASSERT_FALSE(devicesExist());

    launch("first launch: the devices are installed");
    const qint64 host = hostPid();
    ASSERT_GT(host, 0);

    launch("second launch: the host of the first still runs");
    EXPECT_EQ(hostPid(), host) << "no second host";

    endHost();
    ASSERT_TRUE(lc::test::waitUntil([this] { return !devicesExist(); }, 20000));
    launch("third launch, in a new session: the host starts again");
    EXPECT_NE(hostPid(), host);
    EXPECT_FALSE(hostLog().contains("Permission denied")) << hostLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Umask, AudioDevicesLaunchX11, testing::Values(mode_t{0022}, mode_t{0000}),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             return "Umask" + lc::test::octal(static_cast<int>(info.param)).toStdString();
                         });
