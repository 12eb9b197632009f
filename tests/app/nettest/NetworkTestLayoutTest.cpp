#include "LayoutCheck.h"
#include "NetTestFixture.h"
#include "app/nettest/NetworkDownloadTestViewController.h"
#include "app/nettest/NetworkIPTestViewController.h"
#include "app/nettest/NetworkPortTestViewController.h"
#include "app/nettest/NetworkScanViewController.h"
#include "app/nettest/NetworkTestResultViewController.h"
#include "app/ui/WindowContent.h"

#include <QMainWindow>
#include <QTemporaryDir>

using namespace lc;
using namespace lc::test;

namespace {

using NetworkTestLayout = NetTestFixture;

// Every page of the wizard on the small screen, with a long board name and a full result table.
TEST_F(NetworkTestLayout, LayoutOfEveryPage)
{
    startBoard();
    QTemporaryDir downloads;
    NetworkTestManger::environment().downloadFolder = downloads.path();
    NetworkTestManger::environment().pingCount = 1;
    HomeManger::shared().networkTestDevice = QStringLiteral("Meeting Room Board on the Third Floor (ABCDEFGHI)");
    QList<NetworkTestResult>& rows = NetworkTestManger::shared().resultArray;
    rows = {NetworkTestResult::separator(), NetworkTestResult::heading("ping："),
            NetworkTestResult::outcome("Sent", true, "20"), NetworkTestResult::outcome("Packet Loss", false, "100.0%")};
    for (int port = 65435; port <= 65535; ++port)
        rows.append(NetworkTestResult::outcome(QStringLiteral("[WebRTC] %1").arg(port), port % 2 == 0));

    const std::vector<std::pair<const char*, std::function<QWidget*()>>> pages = {
        {"nettest-scan", [] { return new NetworkScanViewController; }},
        {"nettest-ping", [] { return new NetworkIPTestViewController; }},
        {"nettest-speed", [] { return new NetworkDownloadTestViewController; }},
        {"nettest-ports", [] { return new NetworkPortTestViewController; }},
        {"nettest-result", [] { return new NetworkTestResultViewController; }},
    };
    for (const auto& [name, make] : pages) {
        SCOPED_TRACE(name);
        QMainWindow window;
        window.setObjectName("MainWindow");
        setMainWindow(&window);
        QWidget* page = make();
        window.setCentralWidget(page);
        window.show();
        pump(300);
        EXPECT_TRUE(goodLayout(&window, name));
        // Stop the page's work before the next one takes the same ports.
        window.setCentralWidget(new QWidget);
        pump(50);
        setMainWindow(nullptr);
    }
}

} // namespace
