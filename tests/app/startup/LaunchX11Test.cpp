// Starts the real executable on the test run's X server and looks at what it shows.

#include "LocalHttpService.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using lc::test::countPixels;
using lc::test::RealApplication;

const QRgb kPageBackground = qRgb(0x38, 0x3C, 0x60);
const QRgb kDocumentBackground = qRgb(0x4B, 0x50, 0x7A);

class LaunchX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        ASSERT_TRUE(QFile::exists(RealApplication::executable()));
    }
};

} // namespace

TEST_F(LaunchX11, FreshProfileShowsTheEulaAndQuitsCleanly)
{
    QTemporaryDir home;
    RealApplication app(home.path());
    ASSERT_TRUE(app.waitForOutput("main window shown with TermsViewController")) << app.output().toStdString();

    const QImage shot = app.screenshot("End User License Agreement", "consent.png", [](const QImage& image) {
        return countPixels(image, kDocumentBackground) > 100000 && countPixels(image, kPageBackground) > 20000;
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 696);
    EXPECT_GT(countPixels(shot, kDocumentBackground), 100000);

    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("[AppDelegate] terminating"));
    // Nothing was answered, so nothing about the documents was stored.
    QFile settings(home.path() + "/config_home/Lumacaster2/Lumacaster2.json");
    if (settings.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(settings.readAll().contains("isFirstCheck"));
    }
    EXPECT_TRUE(QDir(home.path() + "/state_home/Lumacaster2").entryList({"*.log"}, QDir::Files).size() == 1);
}

TEST_F(LaunchX11, AnsweredDocumentsLeadToDiscovery)
{
    QTemporaryDir home;
    RealApplication app(home.path(),
                        RealApplication::Launch().withSettings(
                            R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
                            "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": false,
                            "isDiscoveryTutorial": true})"));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    // The discovery page: its background around the board-list panel (which shares the documents' colour).
    const QImage shot = app.screenshot("Lumacaster 2", "discovery.png", [](const QImage& image) {
        return countPixels(image, kPageBackground) > 80000 && countPixels(image, kDocumentBackground) > 100000;
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 426);
    EXPECT_GT(countPixels(shot, kPageBackground), 80000);
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

TEST_F(LaunchX11, SevenClicksOnTheIllustrationUploadTheLogs)
{
    const std::string key = lc::test::FakeLogService::kExampleKey;
    lc::test::FakeLogService service(key);
    ASSERT_TRUE(service.start());
    QTemporaryDir home;
    const QByteArray settings = QStringLiteral(R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
                      "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": true,
                      "isDiscoveryTutorial": true, "logServiceAddress": "%1", "logServiceAPIKey": "%2"})")
                       .arg(service.address(), QString::fromStdString(key))
                                    .toUtf8();

    lc::test::PrivateDesktop desktop;
    ASSERT_TRUE(desktop.start());
    RealApplication app(home.path(), RealApplication::Launch().withSettings(settings).onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    ASSERT_TRUE(lc::test::waitUntil([&] { return !(window = app.window("Lumacaster 2")).isEmpty(); }, 20000));
    // The illustration's middle: (108, 100) on the page, below the window's menu bar. The window comes to
    // the front first, so that no other test's window takes the clicks.
    app.tool("xdotool", {"windowactivate", "--sync", window});
    app.tool("xdotool", {"mousemove", "--window", window, "108", "125"});
    app.tool("xdotool", {"click", "--repeat", "7", "--delay", "60", "1"});

    ASSERT_TRUE(app.waitForOutput("[LogUpload] Upload log files success")) << app.output().toStdString();
    ASSERT_EQ(service.uploads().size(), 1u);
    EXPECT_TRUE(lc::test::LocalHttpService::isSignedWith(service.uploads().front(), key));
    // A stored ZIP whose entries are the day's log files.
    const std::string body = service.uploads().front().body;
    EXPECT_EQ(body.rfind("PK\x03\x04", 0), 0u);
    EXPECT_NE(body.find("Lumacaster2_"), std::string::npos);
    EXPECT_EQ(QDir(home.path() + "/state_home/Lumacaster2").entryList({"Linux_*.zip"}, QDir::Files).size(), 1);

    // The success toast over the page, for a person to look at.
    app.screenshotOfScreen("log-upload-toast.png");
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}
