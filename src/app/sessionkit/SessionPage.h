#pragma once

// What the pages that stand in the main window during a session share (the board's shared files, the
// moderator's windows, the board's camera and microphone): how they follow the end of the session and
// end it, and how they answer the board's requests that arrive while one of them is shown.
//
// The moderator removing this computer shows the connection-failed alert, and its closing (however it
// closes) ends the session; a failed heartbeat ends it at once. Ending it says goodbye to the board (written before the
// channel closes, when the channel can still take it), closes the channel, resets the host state, and
// gives the main window to the discovery page with its toolbar enabled. Main thread.

#include "app/ui/AlertSheet.h"

#include <functional>

class QDialog;
class QWidget;

namespace lc {

class SocketManager;
class ViewController;

class SessionPage {
public:
    static constexpr const char* kSocketDisconnected = "socketDisconnected";
    static constexpr const char* kHeartbeatDisconnected = "heartbeatDisconnected";
    static constexpr const char* kHostControllerCancel = "hostControllerCancel";

    // The session and the pages and alerts these pages lead to; the shell wires them, tests replace any.
    struct Environment {
        SocketManager* socket = nullptr; // the shared session when null
        std::function<QWidget*()> makeDiscoveryPage;
        std::function<void()> showDoNotDisturbAlert;
    };
    static Environment& environment();
    static SocketManager& socket();

    // Follows the end of the session for `page` (its observers go with the page's other observations,
    // NotificationCenter::removeObserver(page)).
    static void observeSessionLoss(ViewController* page);
    // Ends the session from `page` and returns the main window to the discovery page; once per page,
    // however often it is asked.
    static void endSession(ViewController* page);

    // The dismissal handling of a page that reads no other outcome: the main window's toolbar is usable
    // again on the next turn, and the connection-failed alert ends the session.
    static void sheetDidCloseOnPage(ViewController* page, QDialog* sheet);

    enum class Outcome {
        none,           // `sheet` was none of the sheets below
        answered,       // a request of the board's, approved, denied, or withdrawn by the board
        hostRoleGiven,  // this computer handed main control to the requester and is no longer the host
        sessionEnded,   // the connection-failed alert: the session ended
    };
    // What a sheet that closed on `page` means for the session: the board's main-control and cast requests
    // are answered (one closed without an answer, withdrawn by the board, brings the do-not-disturb alert
    // while that is on), and the connection-failed alert ends the session. The pages call it from their
    // dismissal handling.
    static Outcome sheetDidClose(ViewController* page, const AlertSheet& sheet);
};

} // namespace lc
