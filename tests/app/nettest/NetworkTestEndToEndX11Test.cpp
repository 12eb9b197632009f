// The whole network test through the shipped program, against the board of the test's own network:
// from the main menu to the result page and back.

#include "AvahiPublisher.h"
#include "NetTestFixture.h"
#include "RealApplication.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMap>
#include <QTemporaryDir>

using namespace lc;
using namespace lc::test;

namespace {

const QRgb kPageBackground = qRgb(0x38, 0x3C, 0x60);
const QByteArray kDocumentsAnswered =
    R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
        "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": false,
        "isDiscoveryTutorial": true})";

class NetworkTestEndToEndX11 : public NetTestFixture {
protected:
    void SetUp() override
    {
        NetTestFixture::SetUp();
        if (IsSkipped())
            return;
        if (!QFile::exists(RealApplication::executable()))
            GTEST_SKIP() << "no executable";
    }

    // One run of the wizard to the result page, the first from the menu, a later one from the scan page
    // it went back to; the pages' pictures saved as `prefix`-<page>.png.
    void runWizard(RealApplication& app, const QString& window, const QString& prefix, int run)
    {
        // Each page is shown once more than before this run.
        const auto timesShown = [&](const QString& page) {
            return app.output().count(QStringLiteral("page shown: %1").arg(page).toUtf8());
        };
        const QStringList pages = {"NetworkScanViewController", "NetworkIPTestViewController",
                                   "NetworkDownloadTestViewController", "NetworkPortTestViewController",
                                   "NetworkTestResultViewController"};
        QMap<QString, qsizetype> before;
        for (const QString& page : pages)
            before[page] = timesShown(page);
        const auto shown = [&](const char* page) {
            return waitUntil([&] { return timesShown(page) > before.value(page); }, 60000);
        };
        const auto picture = [&](const char* title, const char* page) {
            const QImage shot = app.screenshot(title, QStringLiteral("%1-%2.png").arg(prefix, page),
                                               [](const QImage& image) { return countPixels(image, kPageBackground) > 50000; });
            EXPECT_FALSE(shot.isNull()) << page;
            if (!shot.isNull()) {
                EXPECT_LE(shot.width(), 1024);
                EXPECT_LE(shot.height(), 600 * 2);
            }
        };
        // The device menu's second item, after the device name.
        if (run == 1) {
            const int x = QFontMetrics(QApplication::font()).horizontalAdvance("Application") + 40;
            ASSERT_TRUE(app.click(window, QPoint(x, 10)));
            app.tool("xdotool", {"key", "--delay", "80", "Down", "Down", "Return"});
            ASSERT_TRUE(shown("NetworkScanViewController")) << app.output().toStdString();
        }
        picture("Network Test", "scan");
        // The address field has the focus; Return starts.
        ASSERT_TRUE(app.type(window, NetworkTestBoard::kAddress));
        ASSERT_TRUE(app.key(window, "Return"));
        ASSERT_TRUE(shown("NetworkIPTestViewController")) << app.output().toStdString();
        picture("Testing…", "ping");
        ASSERT_TRUE(shown("NetworkDownloadTestViewController")) << app.output().toStdString();
        picture("Testing…", "speed");
        ASSERT_TRUE(shown("NetworkPortTestViewController")) << app.output().toStdString();
        picture("Testing…", "ports");
        ASSERT_TRUE(shown("NetworkTestResultViewController")) << app.output().toStdString();
        picture("Result", "result");
        EXPECT_TRUE(waitUntil([&] { return board->testModeActions().size() == 3 * run; }, 5000));
    }
};

TEST_F(NetworkTestEndToEndX11, FromTheMenuToTheResultPageTwice)
{
    PrivateDesktop desktop;
    if (!desktop.start())
        GTEST_SKIP() << "no Xvfb with openbox here";
    NetworkTestBoard::Script script;
    for (int port = 65435; port <= 65535; ++port)
        script.probePorts.insert(port);
    // A download long enough to be seen.
    script.fileBytes = 6 * 1024 * 1024;
    script.bytesPerSecond = 2 * 1024 * 1024;
    NetworkTestBoard& testBoard = startBoard(script);
    const bool airplay = AvahiPublisher::available() && testBoard.publishAirplay();

    QTemporaryDir home;
    RealApplication app(home.path(), RealApplication::Launch().withSettings(kDocumentsAnswered).onDisplay(desktop.display()));
    ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
    QString window;
    ASSERT_FALSE((window = app.waitForWindow("Lumacaster 2")).isEmpty());
    app.tool("xdotool", {"windowmove", "--sync", window, "0", "0"});

    runWizard(app, window, "nettest", 1);
    if (HasFatalFailure())
        return;
    const QByteArray output = app.output();
    EXPECT_TRUE(output.contains("[NetworkTestResult] [UDP Listener] 20002 : OK")) << output.toStdString();
    EXPECT_TRUE(output.contains("[NetworkTestResult] [NSD Service] 8888 : OK"));
    // Every probe went out once and was answered.
    int probes = 0;
    for (const auto& datagram : testBoard.datagrams())
        probes += datagram.action == "syn" ? 1 : 0;
    EXPECT_EQ(probes, 101);
    if (airplay) {
        EXPECT_TRUE(output.contains("[NetworkTestResult] [Airplay mDNS] 5353 : OK"));
    }
    EXPECT_EQ(testBoard.testModeActions(), (QStringList{"stop", "start", "stop"}));

    // Back to the scan page, and once more with the same profile and program.
    const auto backToTheScanPage = [&] {
        const QByteArray scanShown = "page shown: NetworkScanViewController";
        const qsizetype scans = app.output().count(scanShown);
        const QString pageWindow = app.window("Result");
        ASSERT_FALSE(pageWindow.isEmpty());
        ASSERT_TRUE(app.click(pageWindow, QPoint(25, 40)));
        ASSERT_TRUE(waitUntil([&] { return app.output().count(scanShown) > scans; }, 10000));
    };
    backToTheScanPage();
    if (HasFatalFailure())
        return;
    runWizard(app, window, "nettest-again", 2);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(app.output().mid(output.size()).contains("[NetworkTestResult] [NSD Service] 8888 : OK"));
    EXPECT_EQ(testBoard.testModeActions(), (QStringList{"stop", "start", "stop", "stop", "start", "stop"}));
    backToTheScanPage();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
}

} // namespace
