#pragma once

// Small Xlib helpers shared by the X11 capture code: a per-thread error trap (Xlib reports errors
// through one process-wide handler) and property readers. Each thread opens its own connection.

#include <QString>

#include <X11/Xlib.h>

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

Atom atom(Display* display, const char* name);
std::vector<unsigned long> cardinals(Display* display, Window window, const char* property, Atom type);
std::vector<Window> windows(Display* display, Window window, const char* property);
std::optional<QString> utf8Property(Display* display, Window window, const char* property);
std::optional<unsigned long> cardinal(Display* display, Window window, const char* property);

} // namespace lc::x11
