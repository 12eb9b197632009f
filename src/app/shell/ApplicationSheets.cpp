#include "app/shell/ApplicationSheets.h"

#include "app/discovery/PasswordSheet.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"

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

// The update offer and the installer download belong to a later part; until then they are not shown.
class ApplicationSheetFactory : public AppSheetFactory {
public:
    OTASheetView* makeOTASheet() override { return nullptr; }
    OTACheckingSheetView* makeOTACheckingSheet() override { return nullptr; }
    QDialog* makeDownloadSheet() override { return nullptr; }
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
