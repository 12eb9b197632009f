// The shipped executable against a local update service: the automatic check at launch offers the
// update, Update downloads the installer into the Downloads folder and the program quits.

#include "LocalHttpService.h"
#include "UpdateFixture.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using lc::test::LocalHttpService;
using lc::test::RealApplication;

const QRgb kUpdateButton = qRgb(0x31, 0xAE, 0xAA);

// The program at launch with an update service that offers a newer version and serves its installer
// through `files`; the Update button of the offer is clicked.
class UpdateLaunchX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        ASSERT_TRUE(QFile::exists(RealApplication::executable()));
        ASSERT_TRUE(service.start());
    }

    void TearDown() override
    {
        gate.open();
        app.reset();
        service.stop();
    }

    void launchAndClickUpdate(LocalHttpService::Route files)
    {
        const std::string link = service.address().toStdString() + "/files/lumacaster2_2.1.0_amd64.deb";
        service.route("GET", "/check", LocalHttpService::Answer{200, "success", "text/plain"});
        service.route("GET", "/files/", std::move(files));
        service.route("GET", "/tvservice_api/api/response.php", [link](const LocalHttpService::Request& request) {
            if (request.target.find(".cn&") != std::string::npos)
                return LocalHttpService::Answer{200, R"({"ResultCode":9907})", "application/json"};
            return LocalHttpService::Answer{200,
                                            R"({"ResultCode":9906,"getUpdateList":{"versionCode":"99000000","downloadLink":")"
                                                + link + R"(","versionName":"99.0.0"}})",
                                            "application/json"};
        });
        const QString settings = QStringLiteral(
            R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
                "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isDiscoveryTutorial": true,
                "connectivityCheckURL": "%1/check", "updateServiceURL": "%1"})")
                                     .arg(service.address());
        // A desktop of its own: the test clicks.
        if (!desktop.start())
            GTEST_SKIP() << "needs Xvfb and openbox";
        app.emplace(home.path(), RealApplication::Launch().withSettings(settings.toUtf8()).onDisplay(desktop.display()));
        ASSERT_TRUE(app->waitForOutput("OTA CN Data")) << app->output().toStdString();
        // The program runs as the superuser here, an administrator: the check at launch offers the update. The
        // offer is a window of its own over the main window, so the whole screen is looked at.
        const QString shotFile = RealApplication::screenshotFolder() + QStringLiteral("/update-offer.png");
        QDir().mkpath(RealApplication::screenshotFolder());
        QImage screen;
        const bool offered = lc::test::waitUntil(
            [&] {
                QProcess grab;
                grab.start(QStringLiteral("import"), {"-display", desktop.display(), "-window", "root", shotFile});
                if (!lc::test::waitForProcess(grab, 10000) || grab.exitCode() != 0)
                    return false;
                screen = QImage(shotFile).convertToFormat(QImage::Format_RGB32);
                return lc::test::countPixels(screen, kUpdateButton) > 3000;
            },
            30000);
        ASSERT_TRUE(offered) << app->output().toStdString();
        // The middle of the Update button.
        QRect button;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (screen.pixel(x, y) == kUpdateButton)
                    button |= QRect(x, y, 1, 1);
        QProcess click;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), desktop.display());
        click.setProcessEnvironment(environment);
        click.start(QStringLiteral("xdotool"), {"mousemove", QString::number(button.center().x()),
                                                QString::number(button.center().y()), "click", "1"});
        ASSERT_TRUE(lc::test::waitForProcess(click, 10000));
    }

    LocalHttpService service;
    // Holds the installer's answer back when a route waits on it.
    lc::test::Gate gate;
    QTemporaryDir home;
    lc::test::PrivateDesktop desktop;
    std::optional<RealApplication> app;
};

} // namespace

TEST_F(UpdateLaunchX11, TheOfferAtLaunchDownloadsTheInstallerAndQuits)
{
    const std::string installer(300000, 'p');
    launchAndClickUpdate([&installer](const LocalHttpService::Request&) {
        return LocalHttpService::Answer{200, installer, "application/octet-stream"};
    });
    if (IsSkipped() || HasFatalFailure())
        return;

    ASSERT_TRUE(app->waitForExit()) << app->output().toStdString();
    EXPECT_TRUE(app->output().contains("[DownloadSheet] installer saved"));
    QStringList saved;
    QDirIterator it(home.path(), {QStringLiteral("Lumacaster2_*.deb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        saved << it.next();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.front().endsWith(QStringLiteral("/Downloads/Lumacaster2_99.0.0.deb")));
    QFile file(saved.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), static_cast<qint64>(installer.size()));
    EXPECT_EQ(service.count("GET"), 4);
}

// A logout while the installer downloads: the download sheet has no Cancel and refuses to close, and
// the run still ends the orderly way, leaving no installer behind.
TEST_F(UpdateLaunchX11, ATerminationSignalDuringTheDownloadEndsTheRun)
{
    launchAndClickUpdate([this](const LocalHttpService::Request&) {
        gate.wait();
        return LocalHttpService::Answer{200, "late", "application/octet-stream"};
    });
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(lc::test::waitUntil([this] { return gate.waiting() == 1; }, 30000)) << app->output().toStdString();
    ASSERT_TRUE(app->terminate()) << app->output().toStdString();
    EXPECT_TRUE(app->output().contains("[AppDelegate] terminating"));
    QDirIterator it(home.path(), {QStringLiteral("*.deb*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
}
