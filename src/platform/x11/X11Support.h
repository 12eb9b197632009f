#pragma once

// Small Xlib helpers shared by the layers that speak to the X server (capture, input, the windows'
// shapes and frames): a per-thread error trap (Xlib reports errors through one process-wide handler,
// which is installed once and never swapped), connections that survive the server going away, and
// property readers. Each thread opens its own connection; the main thread may also use the toolkit's.

#include <QString>

#include <X11/Xlib.h>

#include <mutex>
#include <optional>
#include <vector>

namespace lc::x11 {

// Collects the X errors of this thread's requests while alive; other threads' errors go to the
// handler that was installed before.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    // Syncs with the server (unless every request was already answered) and returns the first error code
    // seen (0: none).
    int sync();
    // The first error seen, for the log: which request on which resource.
    const XErrorEvent& firstError() const { return first_; }
    // Called by the process-wide handler on this thread.
    void record(const XErrorEvent& event);

private:
    Display* display_;
    ErrorTrap* previous_;
    XErrorEvent first_ {};
};

// Xlib's extension libraries keep the state of every display in lists the whole process shares: a
// connection closing on one thread while another thread asked RandR about its own connection corrupted the
// heap now and then. Our connections open, meet their extensions and close holding this lock, and RandR
// is asked holding it.
std::unique_lock<std::recursive_mutex> lockConnections();
// A connection of our own to the display of the environment; null when there is none. When the server
// goes away (the session ends), Xlib's calls on it fail instead of ending the process.
Display* openDisplay();
void closeDisplay(Display* display);
// The same for a connection opened elsewhere.
void surviveServerLoss(Display* display);
// The toolkit's own connection (main thread), on which its windows are made: requests about those
// windows go there, in order after the toolkit's own. Null when the program does not run on X.
Display* toolkitDisplay();
// Whether the server of `display` went away.
bool serverLost(Display* display);

// Whether a compositing manager draws the screen (it owns _NET_WM_CM_S<screen>): only then can a window
// be translucent; without one, what a window draws is what shows.
bool compositingManagerRunning(Display* display);

Atom atom(Display* display, const char* name);
std::vector<unsigned long> cardinals(Display* display, Window window, const char* property, Atom type);
std::vector<Window> windows(Display* display, Window window, const char* property);
std::optional<QString> utf8Property(Display* display, Window window, const char* property);
std::optional<unsigned long> cardinal(Display* display, Window window, const char* property);

} // namespace lc::x11
