#include "app/shell/ApplicationSheets.h"

#include "app/discovery/PasswordSheet.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "app/update/DownloadSheet.h"
#include "app/update/OTACheckingSheet.h"
#include "app/update/OTASheet.h"

#include <QMainWindow>

namespace lc {

namespace {

class MainWindowContent : public MainWindowAccess {
public:
    QWidget* mainWindow() const override { return lc::mainWindow(); }
    ViewController* contentViewController() const override
    {
        QMainWindow* window = lc::mainWindow();
        return window ? qobject_cast<ViewController*>(window->centralWidget()) : nullptr;
    }
};

class ApplicationSheetFactory : public AppSheetFactory {
public:
    OTASheetView* makeOTASheet() override { return new OTASheet; }
    OTACheckingSheetView* makeOTACheckingSheet() override { return new OTACheckingSheet; }
    QDialog* makeDownloadSheet() override { return new DownloadSheet; }
    QDialog* makePasswordSheet() override { return new PasswordSheet; }
};

} // namespace

AppSheetPresenter& applicationSheets()
{
    static MainWindowContent window;
    static ApplicationSheetFactory factory;
    static AppSheetPresenter presenter(window, factory);
    return presenter;
}

} // namespace lc
