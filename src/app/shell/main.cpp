#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/CommandLine.h"
#include "platform/foundation/Log.h"
#include "platform/system/SessionBus.h"
#include "platform/system/TerminationSignals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const auto status = lc::answerInformationOptions(argc, argv))
        return *status;
    lc::SessionBus::preventAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumacaster2");
    QApplication::setOrganizationName("Lumacaster2");
    QApplication::setApplicationVersion(QStringLiteral(LC_APP_VERSION));

    lc::wireApplication();
    lc::AppDelegate delegate;
    // A logout or Ctrl-C ends the run the same way as Quit, through the termination sequence.
    lc::TerminationSignals::install([](int number) {
        LC_LOG_INFO("[AppDelegate] signal {} received, quitting", number);
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();

    const int status = QApplication::exec();
    LC_LOG_INFO("[AppDelegate] terminated with status {}", status);
    lc::Log::flush();
    return status;
}
