// Starts the real executable on the test run's X server and looks at what it shows.

#include "ApplicationProcess.h"
#include "LocalHttpService.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kScreenshots = QStringLiteral(LC_BINARY_DIR "/test-screenshots");
const QRgb kPageBackground = qRgb(0x38, 0x3C, 0x60);
const QRgb kDocumentBackground = qRgb(0x4B, 0x50, 0x7A);

using Application = lc::test::ApplicationProcess;

int countPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return count;
}

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The id of the top-level window titled `title` that belongs to process `pid`: tests run in
// parallel on one X server, so the title alone may name another test's window.
QString windowOf(qint64 pid, const QString& title)
{
    const QString tree = runTool("xwininfo", {"-root", "-tree"});
    const QRegularExpression line("^\\s*(0x[0-9a-f]+) \"" + QRegularExpression::escape(title) + "\":",
                                  QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(tree); match.hasNext();) {
        const QString id = match.next().captured(1);
        if (runTool("xprop", {"-id", id, "_NET_WM_PID"}).trimmed().endsWith("= " + QString::number(pid)))
            return id;
    }
    return {};
}

// Grabs the window with `title` of process `pid` from the X server until `ready` accepts the picture.
QImage screenshot(qint64 pid, const QString& title, const QString& file,
                  const std::function<bool(const QImage&)>& ready)
{
    QDir().mkpath(kScreenshots);
    const QString path = kScreenshots + "/" + file;
    QImage image;
    lc::test::waitUntil(
        [&] {
            const QString window = windowOf(pid, title);
            if (window.isEmpty())
                return false;
            // Other tests' windows share the X server: this one comes to the front to be grabbed.
            runTool("xdotool", {"windowactivate", "--sync", window});
            QProcess import;
            import.start("import", {"-window", window, path});
            if (!import.waitForFinished(10000) || import.exitCode() != 0)
                return false;
            image = QImage(path).convertToFormat(QImage::Format_RGB32);
            return !image.isNull() && ready(image);
        },
        20000);
    return image;
}

class LaunchX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        ASSERT_TRUE(QFile::exists(Application::executable()));
    }
};

} // namespace

TEST_F(LaunchX11, FreshProfileShowsTheEulaAndQuitsCleanly)
{
    QTemporaryDir home;
    Application app(home);
    ASSERT_TRUE(app.waitForOutput("main window shown with TermsViewController")) << app.output.toStdString();

    const QImage shot = screenshot(app.process.processId(), "End User License Agreement", "consent.png", [](const QImage& image) {
        return countPixels(image, kDocumentBackground) > 100000 && countPixels(image, kPageBackground) > 20000;
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 696);
    EXPECT_GT(countPixels(shot, kDocumentBackground), 100000);

    ASSERT_TRUE(app.terminate()) << app.output.toStdString();
    EXPECT_TRUE(app.output.contains("[AppDelegate] terminating"));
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
    QDir().mkpath(home.path() + "/config_home/Lumacaster2");
    QFile settings(home.path() + "/config_home/Lumacaster2/Lumacaster2.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
                      "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": false,
                      "isDiscoveryTutorial": true})");
    settings.close();

    Application app(home);
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output.toStdString();
    // The discovery page: its background around the board-list panel (which shares the documents' colour).
    const QImage shot = screenshot(app.process.processId(), "Lumacaster 2", "discovery.png", [](const QImage& image) {
        return countPixels(image, kPageBackground) > 80000 && countPixels(image, kDocumentBackground) > 100000;
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 426);
    EXPECT_GT(countPixels(shot, kPageBackground), 80000);
    ASSERT_TRUE(app.terminate()) << app.output.toStdString();
}

TEST_F(LaunchX11, SevenClicksOnTheIllustrationUploadTheLogs)
{
    const std::string key = lc::test::FakeLogService::kExampleKey;
    lc::test::FakeLogService service(key);
    ASSERT_TRUE(service.start());
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/config_home/Lumacaster2");
    QFile settings(home.path() + "/config_home/Lumacaster2/Lumacaster2.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral(R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
                      "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": true,
                      "isDiscoveryTutorial": true, "logServiceAddress": "%1", "logServiceAPIKey": "%2"})")
                       .arg(service.address(), QString::fromStdString(key))
                       .toUtf8());
    settings.close();

    Application app(home);
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output.toStdString();
    QString window;
    ASSERT_TRUE(lc::test::waitUntil([&] { return !(window = windowOf(app.process.processId(), "Lumacaster 2")).isEmpty(); }, 20000));
    // The illustration's middle: (108, 100) on the page, below the window's menu bar. The window comes to
    // the front first, so that no other test's window takes the clicks.
    runTool("xdotool", {"windowactivate", "--sync", window});
    runTool("xdotool", {"mousemove", "--window", window, "108", "125"});
    runTool("xdotool", {"click", "--repeat", "7", "--delay", "60", "1"});

    ASSERT_TRUE(app.waitForOutput("[LogUpload] Upload log files success")) << app.output.toStdString();
    ASSERT_EQ(service.uploads().size(), 1u);
    EXPECT_TRUE(lc::test::LocalHttpService::isSignedWith(service.uploads().front(), key));
    // A stored ZIP whose entries are the day's log files.
    const std::string body = service.uploads().front().body;
    EXPECT_EQ(body.rfind("PK\x03\x04", 0), 0u);
    EXPECT_NE(body.find("Lumacaster2_"), std::string::npos);
    EXPECT_EQ(QDir(home.path() + "/state_home/Lumacaster2").entryList({"Linux_*.zip"}, QDir::Files).size(), 1);

    // The success toast over the page, for a person to look at.
    QDir().mkpath(kScreenshots);
    runTool("import", {"-window", "root", kScreenshots + "/log-upload-toast.png"});
    ASSERT_TRUE(app.terminate()) << app.output.toStdString();
}

TEST_F(LaunchX11, DeviceMenuOpensTheAllowListEditorAndSaveStoresTheList)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/config_home/Lumacaster2");
    QFile settings(home.path() + "/config_home/Lumacaster2/Lumacaster2.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
                      "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": false,
                      "isDiscoveryTutorial": true})");
    settings.close();

    Application app(home);
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output.toStdString();
    QString window;
    ASSERT_TRUE(lc::test::waitUntil([&] { return !(window = windowOf(app.process.processId(), "Lumacaster 2")).isEmpty(); }, 20000));
    runTool("xdotool", {"windowactivate", "--sync", window});
    // The second menu of the bar, after "Application"; its third item (device name, network test, allow list).
    const int x = QFontMetrics(QApplication::font()).horizontalAdvance("Application") + 40;
    runTool("xdotool", {"mousemove", "--window", window, QString::number(x), "10"});
    runTool("xdotool", {"click", "1"});
    runTool("xdotool", {"key", "--delay", "80", "Down", "Down", "Down", "Return"});

    // The editor covers the page: the page's colour almost everywhere, the title bar's only at the top
    // and in the tiles.
    const QImage shot = screenshot(app.process.processId(), "Lumacaster 2", "allowlist-editor-app.png", [](const QImage& image) {
        return countPixels(image, kPageBackground) > 150000 && countPixels(image, kDocumentBackground) < 60000;
    });
    ASSERT_FALSE(shot.isNull()) << app.output.toStdString();
    EXPECT_GT(countPixels(shot, kPageBackground), 150000);

    // Save, in the middle of the bottom bar.
    runTool("xdotool", {"mousemove", "--window", window, "213", QString::number(shot.height() - 40)});
    runTool("xdotool", {"click", "1"});
    ASSERT_TRUE(app.waitForOutput("[AllowList] saved")) << app.output.toStdString();
    ASSERT_TRUE(lc::test::waitUntil([&] {
        QFile stored(settings.fileName());
        return stored.open(QIODevice::ReadOnly) &&
               QJsonDocument::fromJson(stored.readAll()).object().value("isAllowListInitialized").toBool();
    }));
    ASSERT_TRUE(app.terminate()) << app.output.toStdString();
}
