#include "platform/capture/X11WindowMask.h"

#include <QRegion>

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/capture/X11Support.h"
#include <X11/Xutil.h>

#include <cstring>

namespace lc::x11 {
namespace {

// The child of the root that holds `window`: the window manager's frame, with the title bar.
Window topLevel(Display* dpy, Window window, Window root)
{
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, current, &rootReturn, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
    return current;
}

} // namespace

int blankWindowsNotShown(Display* dpy, XImage* picture, QPoint origin, const std::set<quint32>& shownWindowIDs)
{
    const Window root = DefaultRootWindow(dpy);
    auto clients = windows(dpy, root, "_NET_CLIENT_LIST_STACKING");
    if (clients.empty())
        clients = windows(dpy, root, "_NET_CLIENT_LIST");
    ErrorTrap trap(dpy);
    if (clients.empty()) {
        // No window manager tells what the windows are: every top-level window counts, and none of
        // them is known to be shown.
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count) && children) {
            clients.assign(children, children + count);
            XFree(children);
        }
    }
    QRegion covered;
    QRegion blank;
    int blanked = 0;
    // Top of the stack first.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(dpy, *it, &attributes) || attributes.map_state != IsViewable)
            continue;
        // The frame the window manager draws around it (its title among it) belongs to the window too.
        XWindowAttributes frame {};
        if (!XGetWindowAttributes(dpy, topLevel(dpy, *it, root), &frame))
            continue;
        const int border = frame.border_width;
        const QRect rect(frame.x, frame.y, frame.width + 2 * border, frame.height + 2 * border);
        if (!shownWindowIDs.count(static_cast<quint32>(*it))) {
            blank += QRegion(rect).subtracted(covered);
            ++blanked;
        }
        covered += rect;
    }
    trap.sync();
    const QRect area(origin, QSize(picture->width, picture->height));
    for (const QRect& rect : blank.intersected(area)) {
        const QRect local = rect.translated(-origin);
        for (int row = local.top(); row <= local.bottom(); ++row)
            std::memset(picture->data + static_cast<ptrdiff_t>(row) * picture->bytes_per_line + local.left() * 4, 0,
                        static_cast<size_t>(local.width()) * 4);
    }
    return blanked;
}

} // namespace lc::x11
