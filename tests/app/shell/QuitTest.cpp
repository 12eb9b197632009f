// Quit ends the program whatever it shows: a termination signal, the Quit key and the menu's Quit each
// leave the event loop, so that the termination sequence runs, while any of the application's sheets is
// attached to the main window, the installer download (which has no Cancel) included, or while another
// window has the keyboard.

#include "app/consent/MainMenu.h"
#include "app/core/HomeManger.h"
#include "app/discovery/PasswordSheet.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationSheets.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/ViewController.h"
#include "app/update/DownloadSheet.h"
#include "app/update/OTACheckingSheet.h"
#include "app/update/OTASheet.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/PathMonitor.h"
#include "platform/system/TerminationSignals.h"

#include "FreshProfile.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace lc;

namespace {

// What the test returns when nothing ended the event loop.
constexpr int kStillRunning = 99;

struct SheetCase {
    const char* name;
    std::function<void()> present;
    std::function<bool(QDialog*)> isShown;
};

template <typename Sheet>
std::function<bool(QDialog*)> is()
{
    return [](QDialog* sheet) { return qobject_cast<Sheet*>(sheet) != nullptr; };
}

std::vector<SheetCase> sheetCases()
{
    return {
        {"alert",
         [] { applicationSheets().showAlert(QString(), QStringLiteral("Something"), AlertType::confirm, RequestType::alert); },
         is<AlertSheet>()},
        {"update offer", [] { applicationSheets().showOTASheet(false); }, is<OTASheet>()},
        {"update check", [] { applicationSheets().showOTACheckingSheet(); }, is<OTACheckingSheet>()},
        {"installer download", [] { applicationSheets().showDownloadSheet(); }, is<DownloadSheet>()},
        {"board password", [] { applicationSheets().showPasswordSheet(); }, is<PasswordSheet>()},
    };
}

class QuitTest : public testing::Test {
public:
    void SetUp() override
    {
        // The download never gets an answer, so its sheet stays up.
        ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
        HomeManger& home = HomeManger::shared();
        home.newWWVersionUrl = QStringLiteral("http://127.0.0.1:%1/a.deb").arg(silentServer.serverPort());
        home.newVersionName = QStringLiteral("2.1.0");
        home.newVersion = 2010000;
        UserDefaults& defaults = UserDefaults::standard();
        defaults.set("isFirstCheckEulaVersion", HomeManger::EULADocumentVersion);
        defaults.set("isFirstCheckTermsOfServiceVersion", HomeManger::TermsOfServiceDocumentVersion);
        defaults.set("isFirstCheckPrivacyPolicyVersion", HomeManger::PrivacyPolicyDocumentVersion);

        AppDelegate::Services services = AppDelegate::defaultServices();
        services.deviceUUID = [] { return QStringLiteral("SESSION-ID"); };
        services.setupLogging = [] {};
        services.protectUserFiles = [] {};
        services.firstLaunchCheck = [] {};
        services.makePathMonitor = [] { return std::unique_ptr<PathMonitor>(); };
        services.makeDiscoveryPage = []() -> QWidget* { return new ViewController; };
        services.startUpdateCheck = [] {};
        services.disconnectChannel = [this] { ++disconnects; };
        services.releaseSleepAssertion = [] {};
        services.isSocketConnected = [] { return false; };
        services.isCurrentUserAdmin = [] { return false; };
        services.checkForUpdate = nullptr;
        services.sendClientNameUpdate = [] {};
        delegate.emplace(std::move(services));
        delegate->applicationDidFinishLaunching();
        // As the program's main does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &*delegate, [this] { delegate->applicationWillTerminate(); });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window()));
    }

    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                delete top;
        delegate.reset();
        // Later signals of this test process end it as they would without the program's handler.
        TerminationSignals::install([](int number) {
            std::signal(number, SIG_DFL);
            std::raise(number);
        });
    }

    QDialog* attachedSheet() { return ViewController::attachedSheet(delegate->window()); }

    // Runs the application's event loop with `quit` done on its first turn; the exit status, or
    // kStillRunning when the loop was still running ten seconds later.
    static int runUntilQuit(std::function<void()> quit)
    {
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
        giveUp.start(10000);
        QTimer::singleShot(0, std::move(quit));
        return QApplication::exec();
    }

    test::FreshProfile profile;
    QTcpServer silentServer;
    std::optional<AppDelegate> delegate;
    int disconnects = 0;
};

TEST_F(QuitTest, EveryWayOfQuittingEndsTheRunOverEverySheet)
{
    struct Way {
        const char* name;
        std::function<void(QuitTest&)> quit;
    };
    const Way ways[] = {
        {"SIGTERM",
         [](QuitTest&) {
             TerminationSignals::install(&AppDelegate::signalReceived);
             ::kill(::getpid(), SIGTERM);
         }},
        {"the Quit key on the sheet",
         [](QuitTest& test) { QTest::keyClick(test.attachedSheet(), Qt::Key_Q, Qt::ControlModifier); }},
        {"the menu's Quit", [](QuitTest& test) { test.delegate->mainMenu()->quitMenuItem()->trigger(); }},
    };
    for (const SheetCase& sheet : sheetCases())
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(sheet.name) + ", " + way.name);
            sheet.present();
            ASSERT_TRUE(test::waitUntil([&] { return attachedSheet() && sheet.isShown(attachedSheet()); }));
            QDialog* shown = attachedSheet();
            const int before = disconnects;
            EXPECT_EQ(runUntilQuit([&] { way.quit(*this); }), 0);
            // The termination sequence ran.
            EXPECT_EQ(disconnects, before + 1);
            delete shown;
        }
}

// The Quit key works in any window of the program, also one that is not the main window.
TEST_F(QuitTest, TheQuitKeyWorksInAnotherWindow)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    delegate->window()->close();
    EXPECT_EQ(runUntilQuit([&other] { QTest::keyClick(&other, Qt::Key_Q, Qt::ControlModifier); }), 0);
    EXPECT_EQ(disconnects, 1);
}

} // namespace
