#pragma once

// What the moderator's windows (the client list, the advanced settings and the panel that asks for main
// control) share beyond what every page of a session does (SessionPage): the home page they lead to, the
// host role given up, and the way they dress the main window.

#include "app/ui/AlertSheet.h"

#include <QList>
#include <QString>

#include <functional>

class QMainWindow;
class QPushButton;
class QToolBar;
class QWidget;

namespace lc {

class SocketManager;
class ViewController;

class ModeratorSession {
public:
    static constexpr int kWindowWidth = 426;
    static constexpr int kToolbarButtonSize = 34;
    // Toolbar item identifiers, also the object names of their buttons.
    static constexpr const char* kBackButton = "PermissionBackButton";
    static constexpr const char* kAdviceButton = "AdviceButton";
    static constexpr const char* kTutorialButton = "TutorialButton";

    static constexpr const char* kStopScreenMirror = "stopScreenMirror";

    // The home page these windows hand the main window to; the shell wires it, tests replace it. The
    // session, the discovery page and the do-not-disturb alert are SessionPage's.
    struct Environment {
        std::function<QWidget*()> makeHomePage;
    };
    static Environment& environment();
    static SocketManager& socket();

    // Leaves `from` for the home page, once however often it is asked.
    static void switchToHome(ViewController* from);
    // This computer is no longer the host: "hostControllerAbandon" is posted and `from` leaves for home.
    static void leaveHostRole(ViewController* from);
    // The sheets every page of a session handles (SessionPage::sheetDidClose), in `from`'s dismissal
    // handling; true when `sheet` was one of them. An approved main-control request ends this computer's
    // role and leaves `from` for the home page.
    static bool answerBoardRequest(ViewController* from, const AlertSheet& sheet);

    // A one- or two-button alert with the localized text of `key`, sized to its text.
    static AlertSheet* presentAlert(ViewController* from, const QString& key, AlertType type, RequestType request);

    // Dresses the main window of `page`: the title bar with the localized `titleKey`, a toolbar holding
    // `leading`, a flexible space and `trailing`, the window's colour, and the main window's one content size
    // (the page scrolls under the toolbar where it is taller). Returns the toolbar, or null when the page is in
    // no main window.
    static QToolBar* dressWindow(QWidget* page, const QString& titleKey, const QList<QPushButton*>& leading,
                                 const QList<QPushButton*>& trailing);
    // A borderless 34 x 34 toolbar button showing `image`; Return presses it as Space does.
    static QPushButton* makeToolbarButton(const char* name, const QString& image);
    // Tab goes through `widgets` in this order (pairs in different windows are left as they are).
    static void chainTabOrder(const QList<QWidget*>& widgets);

    static void post(const char* name);
};

} // namespace lc
