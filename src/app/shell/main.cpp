#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/CommandLine.h"
#include "app/core/SvgDrawing.h"
#include "app/ui/ApplicationStyle.h"
#include "platform/foundation/ApplicationIdentity.h"
#include "platform/foundation/Log.h"
#include "platform/network/SingleInstance.h"
#include "platform/system/SessionBus.h"
#include "platform/system/TerminationSignals.h"
#include "platform/system/WindowActivation.h"
#include "platform/x11/DisplayLoss.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QResource>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

namespace {

// The side of a folder named like "48x48"; 0 for any other name. Read by hand: a regular expression here
// would load and compile the expression engine at every start for this one name.
int squareSide(const QString& folder)
{
    const qsizetype times = folder.indexOf(QLatin1Char('x'));
    const QStringView side = QStringView(folder).left(times);
    const bool digits = times > 0 && std::all_of(side.begin(), side.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return digits && QStringView(folder).mid(times + 1) == side ? side.toInt() : 0;
}

// The application icon every window carries (title bars, task switchers), at each size built in, kept as
// pixels (see core/SvgDrawing.h) so that a start decodes nothing for it.
QIcon applicationIcon()
{
    QIcon icon;
    const QString name = QString::fromLatin1(lc::ApplicationIdentity::kId);
    for (const QString& folder : QDir(QStringLiteral(":/icons")).entryList()) {
        const int side = squareSide(folder);
        const QResource kept(QStringLiteral(":/icons/%1/apps/%2.argb").arg(folder, name));
        const QImage image = kept.isValid() ? lc::SvgDrawing::fromKept(kept.uncompressedData(), QSize(side, side)) : QImage();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const auto status = lc::answerInformationOptions(argc, argv))
        return *status;
    lc::SessionBus::preventAutolaunch();
    QApplication app(argc, argv);
    // The application name is the class of every window, which the desktop entry names as its
    // StartupWMClass; the desktop-file name is the application's identifier (the Wayland app id).
    QApplication::setApplicationName(QString::fromLatin1(lc::ApplicationIdentity::kWindowClass));
    QApplication::setOrganizationName("Lumacaster2");
    QApplication::setApplicationVersion(QStringLiteral(LC_APP_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(lc::ApplicationIdentity::kId));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setStyle(new lc::ApplicationStyle);

    // A second launch brings the running program's main window back instead of starting another: before
    // anything is wired, since wiring clears what a crashed run left behind. A launch from the desktop's
    // menu hands over its token, with which the running program may take the focus.
    lc::SingleInstance instance;
    const auto onAnotherLaunch = [](const QString& launchToken) {
        if (lc::AppDelegate* running = lc::AppDelegate::shared())
            running->applicationShouldHandleReopen(launchToken);
    };
    if (!instance.claim(onAnotherLaunch, lc::WindowActivation::launchToken())) {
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
