#pragma once

// What the moderator's windows (the client list, the advanced settings and the panel that asks for main
// control) share: the pages they lead to, the end of the session, the answers to the board's requests
// that arrive while one of them is the main window's content, and the way they dress the main window.

#include "app/ui/AlertSheet.h"
#include "platform/foundation/Clock.h"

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
    // How long the end of a session waits at most for the board's goodbye to be written.
    static constexpr Duration kGoodbyeTimeLimit{2000};
    static constexpr int kToolbarButtonSize = 34;
    // Toolbar item identifiers, also the object names of their buttons.
    static constexpr const char* kBackButton = "PermissionBackButton";
    static constexpr const char* kAdviceButton = "AdviceButton";
    static constexpr const char* kTutorialButton = "TutorialButton";

    static constexpr const char* kSocketDisconnected = "socketDisconnected";
    static constexpr const char* kHeartbeatDisconnected = "heartbeatDisconnected";
    static constexpr const char* kHostControllerCancel = "hostControllerCancel";
    static constexpr const char* kStopScreenMirror = "stopScreenMirror";

    // The pages these windows hand the main window to, and the alerts of the application; the shell
    // wires them, tests replace any entry.
    struct Environment {
        SocketManager* socket = nullptr; // the shared session when null
        std::function<QWidget*()> makeHomePage;
        std::function<QWidget*()> makeDiscoveryPage;
        std::function<void()> showDoNotDisturbAlert;
    };
    static Environment& environment();
    static SocketManager& socket();

    // Ends the session from the window `from`: the board hears "stop", the channel closes, the host
    // state is reset and the main window returns to discovery with its toolbar enabled.
    static void endSession(ViewController* from);
    // Leaves `from` for the home page, once however often it is asked.
    static void switchToHome(ViewController* from);
    // This computer is no longer the host: "hostControllerAbandon" is posted and `from` leaves for home.
    static void leaveHostRole(ViewController* from);
    // Observes, for `page`, the loss of the board: the moderator removing this computer shows the
    // connection-failed alert (whose end ends the session); a failed heartbeat ends it at once.
    static void observeSessionLoss(ViewController* page);

    // The board's main-control and cast requests, answered in `from`'s dismissal handling. True when
    // `sheet` was one of them. An approved main-control request ends this computer's role and leaves
    // `from` for the home page.
    static bool answerBoardRequest(ViewController* from, const AlertSheet& sheet);

    // A one- or two-button alert with the localized text of `key`, sized to its text.
    static AlertSheet* presentAlert(ViewController* from, const QString& key, AlertType type, RequestType request);

    // Dresses the main window of `page`: the title bar with the localized `titleKey`, a toolbar holding
    // `leading`, a flexible space and `trailing`, the window's colour, and the content size for a page of
    // `pageHeight` below the toolbar. Returns the toolbar, or null when the page is in no main window.
    static QToolBar* dressWindow(QWidget* page, const QString& titleKey, const QList<QPushButton*>& leading,
                                 const QList<QPushButton*>& trailing, int pageHeight);
    // A borderless 34 x 34 toolbar button showing `image`; Return presses it as Space does.
    static QPushButton* makeToolbarButton(const char* name, const QString& image);
    // Tab goes through `widgets` in this order (pairs in different windows are left as they are).
    static void chainTabOrder(const QList<QWidget*>& widgets);

    static void post(const char* name);
};

} // namespace lc
