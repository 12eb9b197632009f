#include "platform/system/WindowFrameExtents.h"

#include "platform/foundation/Log.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lc {

namespace {

// A connection of our own to the display of the environment (the toolkit's is not ours to read events
// from), opened at first use and kept for the run.
Display* frameDisplay()
{
    static Display* const display = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (!opened)
            LC_LOG_INFO("[WindowFrameExtents] no X server at '{}'", qgetenv("DISPLAY").constData());
        return opened;
    }();
    return display;
}

// A window gone between the caller's look and ours is no reason to end the program, which Xlib's default
// handler would do.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), when it has them.
std::optional<QMargins> readExtents(Display* x, Window window, Atom extents)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    std::optional<QMargins> margins;
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const long*>(data);
        margins = QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]), static_cast<int>(values[1]),
                           static_cast<int>(values[3]));
    }
    if (data)
        XFree(data);
    return margins;
}

// Whether the running window manager lists `atom` among what it supports.
bool supports(Display* x, Atom atom)
{
    const Atom supported = XInternAtom(x, "_NET_SUPPORTED", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x, DefaultRootWindow(x), supported, 0, 4096, False, XA_ATOM, &type, &format,
                                          &count, &after, &data);
    bool found = false;
    if (status == Success && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == atom;
    }
    if (data)
        XFree(data);
    return found;
}

// Waits until the window's frame extents change; false after `timeoutMs`.
bool waitForExtents(Display* x, Window window, Atom extents, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == extents)
                return true;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd connection{ConnectionNumber(x), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left));
    }
}

} // namespace

std::optional<QMargins> WindowFrameExtents::of(quintptr windowId, int timeoutMs)
{
    // The toolkit's window ids are X windows only on X.
    if (!windowId || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    Display* x = frameDisplay();
    if (!x)
        return std::nullopt;
    const auto window = static_cast<Window>(windowId);
    const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    const Atom request = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
    XSync(x, False);
    const auto previous = XSetErrorHandler(ignoreError);
    std::optional<QMargins> margins = readExtents(x, window, extents);
    // A window manager that left the question unanswered once is not waited for again in this run.
    static bool unanswered = false;
    if (!margins && !unanswered && supports(x, request)) {
        // The window manager sets the extents it would give the window, without mapping it.
        XSelectInput(x, window, PropertyChangeMask);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = request;
        message.xclient.format = 32;
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
        XFlush(x);
        // The answer may have come between the request and the wait: read it in any case.
        waitForExtents(x, window, extents, timeoutMs);
        margins = readExtents(x, window, extents);
        XSelectInput(x, window, NoEventMask);
        if (!margins) {
            unanswered = true;
            LC_LOG_INFO("[WindowFrameExtents] the window manager did not tell the frame of 0x{:x} within {} ms", windowId, timeoutMs);
        }
    }
    XSync(x, False);
    XSetErrorHandler(previous);
    return margins;
}

} // namespace lc
