#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/CommandLine.h"
#include "app/ui/ApplicationStyle.h"
#include "platform/foundation/Log.h"
#include "platform/network/SingleInstance.h"
#include "platform/system/SessionBus.h"
#include "platform/system/TerminationSignals.h"
#include "platform/x11/DisplayLoss.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (const auto status = lc::answerInformationOptions(argc, argv))
        return *status;
    lc::SessionBus::preventAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumacaster2");
    QApplication::setOrganizationName("Lumacaster2");
    QApplication::setApplicationVersion(QStringLiteral(LC_APP_VERSION));
    QApplication::setStyle(new lc::ApplicationStyle);

    // A second launch brings the running program's main window back instead of starting another: before
    // anything is wired, since wiring clears what a crashed run left behind.
    lc::SingleInstance instance;
    if (!instance.claim([] {
            if (lc::AppDelegate* running = lc::AppDelegate::shared())
                running->applicationShouldHandleReopen();
        })) {
        std::printf("Lumacaster 2 is already running; its window was brought back.\n");
        return 0;
    }

    lc::wireApplication();
    lc::AppDelegate delegate;
    // A logout or Ctrl-C ends the run the same way as Quit, through the termination sequence.
    lc::TerminationSignals::install(&lc::AppDelegate::signalReceived);
    // So does the end of the session that takes the X display with it.
    lc::DisplayLoss::install(&lc::AppDelegate::displayLost);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();

    const int status = QApplication::exec();
    LC_LOG_INFO("[AppDelegate] terminated with status {}", status);
    lc::Log::flush();
    return status;
}
