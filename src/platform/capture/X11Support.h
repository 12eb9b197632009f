#pragma once

// Small Xlib helpers shared by the X11 capture code: a per-thread error trap (Xlib reports errors
// through one process-wide handler) and property readers. Each thread opens its own connection.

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

private:
    Display* display_;
    int* previous_;
    int code_ = 0;
};

// Xlib's extension libraries keep the state of every display in lists the whole process shares: a
// connection closing on one thread while another thread asked RandR about its own connection corrupted the
// heap now and then. Our connections open, meet their extensions and close holding this lock, and RandR
// is asked holding it.
std::unique_lock<std::recursive_mutex> lockConnections();
Display* openDisplay();
void closeDisplay(Display* display);

Atom atom(Display* display, const char* name);
std::vector<unsigned long> cardinals(Display* display, Window window, const char* property, Atom type);
std::vector<Window> windows(Display* display, Window window, const char* property);
std::optional<QString> utf8Property(Display* display, Window window, const char* property);
std::optional<unsigned long> cardinal(Display* display, Window window, const char* property);

} // namespace lc::x11
