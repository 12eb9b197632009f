#pragma once

// Bringing a window to the front for a launch the desktop announced. A launcher (the applications menu,
// a dock) gives the program it starts a token: a startup id on X11 (DESKTOP_STARTUP_ID), an activation
// token on Wayland (XDG_ACTIVATION_TOKEN). With it the window manager lets the program take the focus,
// which it refuses to a program that merely asks, and the launcher ends its busy feedback when the
// program says the launch is complete. A later launch of a running program hands its token to the
// running one, which uses it here. Main thread.

#include <QString>

class QWindow;

namespace lc {

class WindowActivation {
public:
    // The token this process was launched with for the desktop it runs on, empty when none. Read as the
    // program starts, before the toolkit takes it from the environment (the toolkit uses it for this
    // process's own first window); asked once the application object exists.
    static QString launchToken();

    // Before `window` is shown again: on X11 it carries the token as its startup id, which the window
    // manager reads when it maps the window.
    static void prepare(QWindow* window, const QString& token);

    // Once `window` is shown: asks for the focus on the strength of the token (without one, as any
    // program asks) and tells the launcher that the launch is complete.
    static void activate(QWindow* window, const QString& token);

    // The X server time at which the launch began, from the "_TIME<n>" part of an X11 startup id; 0 when
    // the id has none.
    static unsigned long launchTime(const QString& startupId);
    // The startup-notification message that ends the launch `startupId`, quoted as the protocol asks.
    static QByteArray removeMessage(const QString& startupId);
};

} // namespace lc
