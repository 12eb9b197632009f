// Starts the real executable on the test run's X server and looks at what it shows.

#include "LocalHttpService.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using lc::test::countPixels;
using lc::test::RealApplication;

const QRgb kPageBackground = qRgb(0x38, 0x3C, 0x60);
const QRgb kDocumentBackground = qRgb(0x4B, 0x50, 0x7A);
// Settings of a user who answered the documents and saw the tutorial: the program opens on discovery.
const QByteArray kDocumentsAnswered =
    R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
        "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": false,
        "isDiscoveryTutorial": true})";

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
    RealApplication app(home.path(), RealApplication::Launch().withSettings(kDocumentsAnswered));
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

// The libraries of pictures, sound, casting and the desktop's X extensions are loaded when first used, not
// before the first window: FFmpeg and the sixty-odd libraries behind it when a picture or a sound is first
// coded, GStreamer (and GObject) at the first cast, PipeWire at the first capture or camera, the web
// server's library with OpenSSL and Brotli when media is first shared, and so on. The SVG reader too: the
// first window's pictures are built in drawn, so even a first start (an empty cache) draws nothing.
// (The sound server's library and XRandR follow the window at once: the audio driver check and the
// removal of a crashed run's extended display.)
TEST_F(LaunchX11, TheFirstWindowComesUpWithoutTheLibrariesOfMediaAndCasting)
{
    QTemporaryDir home;
    RealApplication app(home.path(), RealApplication::Launch().withSettings(kDocumentsAnswered));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QFile maps(QString("/proc/%1/maps").arg(app.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    ASSERT_TRUE(mapped.contains("libQt6Widgets.so"));
    for (const char* library :
         {"libavcodec.so", "libavformat.so", "libavutil.so", "libswscale.so", "libswresample.so", "libgstreamer-1.0.so",
          "libgstwebrtc-1.0.so", "libgobject-2.0.so", "libpipewire-0.3.so", "libXcomposite.so", "libXdamage.so",
          "libXtst.so", "libXRes.so", "libzip.so", "libcpp-httplib.so", "libcrypto.so", "libssl.so", "libbrotlienc.so",
          "libQt6Svg.so",
          // Image-format plugins: Qt loads them all when a picture's format is left to be guessed.
          "/imageformats/"})
        EXPECT_FALSE(mapped.contains(library)) << library;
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
    ASSERT_FALSE((window = app.waitForWindow("Lumacaster 2")).isEmpty());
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

TEST_F(LaunchX11, DeviceMenuOpensTheAllowListEditorAndSaveStoresTheList)
{
    // A desktop of its own: the clicks and keys of this test cannot reach another test's window.
    lc::test::PrivateDesktop desktop;
    if (!desktop.start())
        GTEST_SKIP() << "no Xvfb with openbox here";
    QTemporaryDir home;
    RealApplication app(home.path(), RealApplication::Launch().withSettings(kDocumentsAnswered).onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    ASSERT_FALSE((window = app.waitForWindow("Lumacaster 2")).isEmpty());
    // All of the window on the screen, its Save button included.
    app.tool("xdotool", {"windowmove", "--sync", window, "0", "0"});
    // The second menu of the bar, after "Application"; its third item (after the device name and the
    // network test).
    const int x = QFontMetrics(QApplication::font()).horizontalAdvance("Application") + 40;
    ASSERT_TRUE(app.click(window, QPoint(x, 10)));
    app.tool("xdotool", {"key", "--delay", "80", "Down", "Down", "Down", "Return"});

    // The editor covers the page, and the window is named after it: the page's colour almost everywhere, the
    // title bar's only at the top and in the tiles.
    const QImage shot = app.screenshot("Manage Allowed Applications", "allowlist-editor-app.png", [](const QImage& image) {
        return countPixels(image, kPageBackground) > 150000 && countPixels(image, kDocumentBackground) < 60000;
    });
    ASSERT_FALSE(shot.isNull()) << app.output().toStdString();

    // Save, in the middle of the bottom bar.
    ASSERT_TRUE(app.click(window, QPoint(213, shot.height() - 40)));
    ASSERT_TRUE(app.waitForOutput("[AllowList] saved")) << app.output().toStdString();
    const QString file = home.path() + "/config_home/Lumacaster2/Lumacaster2.json";
    ASSERT_TRUE(lc::test::waitUntil([&] {
        QFile stored(file);
        return stored.open(QIODevice::ReadOnly) &&
               QJsonDocument::fromJson(stored.readAll()).object().value("isAllowListInitialized").toBool();
    }));
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

// The main window closed while another window of the program is open: the program goes on, a second
// launch with the same profile steps back and brings the main window back, and the Quit key in it ends
// the run the orderly way.
TEST_F(LaunchX11, ASecondLaunchBringsTheClosedMainWindowBackAndQuitEndsTheRun)
{
    lc::test::PrivateDesktop desktop;
    if (!desktop.start())
        GTEST_SKIP() << "no Xvfb with openbox here";
    QTemporaryDir home;
    RealApplication app(home.path(), RealApplication::Launch().withSettings(kDocumentsAnswered).onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    ASSERT_FALSE((window = app.waitForWindow("Lumacaster 2")).isEmpty());
    const auto viewable = [&app](const QString& id) {
        return app.tool("xwininfo", {"-id", id}).contains("Map State: IsViewable");
    };
    app.tool("xdotool", {"windowmove", "--sync", window, "0", "0"});

    // The device-name window, the first item of the second menu.
    const int x = QFontMetrics(QApplication::font()).horizontalAdvance("Application") + 40;
    ASSERT_TRUE(app.click(window, QPoint(x, 10)));
    app.tool("xdotool", {"key", "--delay", "80", "Down", "Return"});
    ASSERT_TRUE(lc::test::waitUntil([&] { return app.windows("Lumacaster 2").size() == 2; }, 20000))
        << app.output().toStdString();
    QStringList others = app.windows("Lumacaster 2");
    others.removeAll(window);
    ASSERT_EQ(others.size(), 1);
    const QString deviceNameWindow = others.front();

    // Closed through the window manager, the main window goes (its X window with it); the program stays
    // for the other window.
    app.tool("xdotool", {"windowactivate", "--sync", window});
    app.tool("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(lc::test::waitUntil([&] { return app.windows("Lumacaster 2") == QStringList{deviceNameWindow}; }, 20000))
        << app.output().toStdString();
    EXPECT_TRUE(viewable(deviceNameWindow));

    RealApplication second(home.path(), RealApplication::Launch().onDisplay(desktop.display()));
    ASSERT_TRUE(second.waitForExit()) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("already running")) << second.output().toStdString();
    // Back, in a new X window of its own.
    ASSERT_TRUE(lc::test::waitUntil(
        [&] {
            QStringList shown = app.windows("Lumacaster 2");
            shown.removeAll(deviceNameWindow);
            window = shown.isEmpty() ? QString() : shown.front();
            return !window.isEmpty() && viewable(window);
        },
        20000))
        << app.output().toStdString();

    app.tool("xdotool", {"windowactivate", "--sync", window});
    app.tool("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
    ASSERT_TRUE(app.waitForExit()) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("[SingleInstance] the program was launched again"));
    EXPECT_TRUE(app.output().contains("[AppDelegate] Quit from the keyboard"));
    EXPECT_TRUE(app.output().contains("[AppDelegate] terminating"));
}

namespace {

// Where xdotool sees a window: its top left on the screen, and its size.
QRect windowGeometry(const RealApplication& app, const QString& window)
{
    const QString said = app.tool("xdotool", {"getwindowgeometry", window});
    const QRegularExpressionMatch position = QRegularExpression(R"(Position: (-?\d+),(-?\d+))").match(said);
    const QRegularExpressionMatch size = QRegularExpression(R"(Geometry: (\d+)x(\d+))").match(said);
    if (!position.hasMatch() || !size.hasMatch())
        return {};
    return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

} // namespace

// The main window opens where the last run left it while a screen still shows that place; a place that no
// screen shows any more (a monitor unplugged since) is not used: the window opens centred on the screen.
TEST_F(LaunchX11, TheMainWindowReopensWhereItWasWhileThatPlaceIsOnAScreen)
{
    lc::test::PrivateDesktop desktop;
    if (!desktop.start())
        GTEST_SKIP() << "no Xvfb with openbox here";
    QTemporaryDir home;
    const QString settingsFile = home.path() + "/config_home/Lumacaster2/Lumacaster2.json";
    QRect left;
    {
        // The program says where it knows its window to be.
        RealApplication app(home.path(), RealApplication::Launch()
                                             .withSettings(kDocumentsAnswered)
                                             .onDisplay(desktop.display())
                                             .withVariable(QStringLiteral("LC_LOG_LEVEL"), QStringLiteral("debug")));
        ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
        QString window;
        ASSERT_FALSE((window = app.waitForWindow("Lumacaster 2")).isEmpty());
        app.tool("xdotool", {"windowmove", "--sync", window, "150", "40"});
        // Ended before the program heard of the move, the run would keep the place it had before.
        ASSERT_TRUE(app.waitForOutput("[AppDelegate] the main window is at 150,40")) << app.output().toStdString();
        left = windowGeometry(app, window);
        ASSERT_NE(left.topLeft(), QPoint());
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    }
    QFile stored(settingsFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    QJsonObject settings = QJsonDocument::fromJson(stored.readAll()).object();
    stored.close();
    ASSERT_TRUE(settings.value("mainWindowOrigin").isArray()) << settings.value("mainWindowOrigin").toString().toStdString();

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "where it was left" : "again, twice in a row");
        RealApplication app(home.path(), RealApplication::Launch().onDisplay(desktop.display()));
        ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
        QString window;
        ASSERT_FALSE((window = app.waitForWindow("Lumacaster 2")).isEmpty());
        EXPECT_TRUE(lc::test::waitUntil([&] { return windowGeometry(app, window) == left; }, 5000))
            << "at " << windowGeometry(app, window).x() << "," << windowGeometry(app, window).y() << ", left at "
            << left.x() << "," << left.y();
        ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    }

    // A place beyond every screen.
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    settings = QJsonDocument::fromJson(stored.readAll()).object();
    stored.close();
    settings.insert("mainWindowOrigin", QJsonArray{9000, 9000});
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write(QJsonDocument(settings).toJson());
    stored.close();
    RealApplication app(home.path(), RealApplication::Launch().onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    ASSERT_FALSE((window = app.waitForWindow("Lumacaster 2")).isEmpty());
    const QString screen = app.tool("xdotool", {"getdisplaygeometry"}).trimmed();
    const QStringList sides = screen.split(' ');
    ASSERT_EQ(sides.size(), 2) << screen.toStdString();
    const QRect area(0, 0, sides[0].toInt(), sides[1].toInt());
    QRect placed;
    ASSERT_TRUE(lc::test::waitUntil([&] { return (placed = windowGeometry(app, window)).isValid(); }));
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
    // Centred, give or take the window manager's frame.
    EXPECT_LE(std::abs(placed.center().x() - area.center().x()), 40) << placed.x();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}
