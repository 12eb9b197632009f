#include "platform/system/WindowFrameExtents.h"

#include "platform/foundation/Log.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <poll.h>

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"
#include <X11/Xatom.h>

namespace lc {

namespace {

struct Atoms {
    Atom extents = None;
    Atom request = None;
    Atom supported = None;
};

// Asked of the server once per run, all in one round trip.
const Atoms& atoms(Display* x)
{
    static const Atoms interned = [x] {
        char* names[] = {const_cast<char*>("_NET_FRAME_EXTENTS"), const_cast<char*>("_NET_REQUEST_FRAME_EXTENTS"),
                         const_cast<char*>("_NET_SUPPORTED")};
        Atom values[3] = {None, None, None};
        XInternAtoms(x, names, 3, False, values);
        return Atoms{values[0], values[1], values[2]};
    }();
    return interned;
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
bool supports(Display* x, Atom supported, Atom atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x, DefaultRootWindow(x), supported, 0, 4096, False, XA_ATOM, &type, &format,
                                          &count, &after, &data);
    bool found = false;
    if (status == Success && type == XA_ATOM && format == 32) {
        const auto* list = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = list[i] == atom;
    }
    if (data)
        XFree(data);
    return found;
}

// Reads the window's frame extents until the window manager has set them; none after `timeoutMs`.
std::optional<QMargins> awaitExtents(Display* x, Window window, Atom extents, int timeoutMs)
{
    constexpr int kPollMs = 2;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (auto margins = readExtents(x, window, extents))
            return margins;
        if (clock.elapsed() >= timeoutMs)
            return std::nullopt;
        poll(nullptr, 0, kPollMs);
    }
}

} // namespace

std::optional<QMargins> WindowFrameExtents::of(quintptr windowId, int timeoutMs)
{
    // The toolkit's own connection, where the window was made. Its events are the toolkit's to read, so
    // the answer of the window manager is looked for by reading the property again rather than by waiting
    // for its change event. Its window ids are X windows only on X.
    Display* x = windowId ? x11::toolkitDisplay() : nullptr;
    if (!x)
        return std::nullopt;
    const auto window = static_cast<Window>(windowId);
    const Atoms& names = atoms(x);
    // A window gone between the caller's look and ours only means no answer.
    x11::ErrorTrap trap(x);
    std::optional<QMargins> margins = readExtents(x, window, names.extents);
    // A window manager that left the question unanswered once is not waited for again in this run.
    static bool unanswered = false;
    if (!margins && !unanswered && supports(x, names.supported, names.request)) {
        // The window manager sets the extents it would give the window, without mapping it.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = names.request;
        message.xclient.format = 32;
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
        if (trap.sync() != 0)
            return std::nullopt;
        margins = awaitExtents(x, window, names.extents, timeoutMs);
        if (!margins) {
            unanswered = true;
            LC_LOG_INFO("[WindowFrameExtents] the window manager did not tell the frame of 0x{:x} within {} ms", windowId, timeoutMs);
        }
    }
    if (trap.sync() != 0)
        return std::nullopt;
    return margins;
}

} // namespace lc
