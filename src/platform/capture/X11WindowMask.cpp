#include "platform/capture/X11WindowMask.h"

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace lc::x11 {
namespace {

// How far WM_TRANSIENT_FOR chains are followed (they can loop).
constexpr int kMaxChain = 8;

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

// Which X client made a window: the resource bases of the server's clients, through XRes.
class ClientMap {
public:
    explicit ClientMap(Display* dpy)
    {
        int event = 0;
        int error = 0;
        XResClient* clients = nullptr;
        int count = 0;
        if (!XResQueryExtension(dpy, &event, &error) || !XResQueryClients(dpy, &count, &clients))
            return;
        for (int i = 0; i < count; ++i)
            clients_.emplace_back(clients[i].resource_base, clients[i].resource_mask);
        if (clients)
            XFree(clients);
    }
    // 0 when unknown.
    XID clientOf(Window window) const
    {
        for (const auto& [base, mask] : clients_)
            if ((window & ~mask) == base)
                return base;
        return 0;
    }

private:
    std::vector<std::pair<XID, XID>> clients_;
};

// The opaque part of a window: its bounding shape (the whole window with its border when it has none
// of its own); nothing where a compositing manager may let what is below show through it.
QRegion opaqueRegion(Display* dpy, Window window, const XWindowAttributes& attributes, bool composited,
                     const QRect& rect)
{
    if (composited) {
        constexpr unsigned long kOpaque = 0xffffffffUL;
        if (attributes.depth == 32 || x11::cardinal(dpy, window, "_NET_WM_WINDOW_OPACITY").value_or(kOpaque) != kOpaque)
            return {};
    }
    int event = 0;
    int error = 0;
    if (!XShapeQueryExtension(dpy, &event, &error))
        return rect;
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(dpy, window, ShapeBounding, &count, &ordering);
    // The shape is relative to the window's origin, inside its border.
    const QPoint origin = rect.topLeft() + QPoint(attributes.border_width, attributes.border_width);
    QRegion shape;
    for (int i = 0; i < count; ++i)
        shape += QRect(origin.x() + rectangles[i].x, origin.y() + rectangles[i].y, rectangles[i].width, rectangles[i].height);
    if (rectangles)
        XFree(rectangles);
    return shape.intersected(rect);
}

QRegion hiddenRegion(const WindowLayout& layout)
{
    QRegion covered;
    QRegion hidden;
    for (const WindowLayout::Entry& entry : layout.topDown) {
        if (!entry.shown)
            hidden += QRegion(entry.rect).subtracted(covered);
        covered += entry.cover;
    }
    return hidden;
}

// Where the two readings differ: windows that came, went, moved, changed their verdict or their place
// in the stack relative to the others.
QRegion changedRegion(const WindowLayout& before, const WindowLayout& after)
{
    std::map<unsigned long, const WindowLayout::Entry*> earlier;
    for (const auto& entry : before.topDown)
        earlier[entry.window] = &entry;
    std::map<unsigned long, const WindowLayout::Entry*> later;
    for (const auto& entry : after.topDown)
        later[entry.window] = &entry;
    QRegion changed;
    std::vector<unsigned long> orderBefore;
    std::vector<unsigned long> orderAfter;
    for (const auto& entry : before.topDown) {
        auto found = later.find(entry.window);
        if (found == later.end()) {
            changed += entry.rect;
            continue;
        }
        orderBefore.push_back(entry.window);
        if (found->second->rect != entry.rect || found->second->shown != entry.shown)
            changed += QRegion(entry.rect) + found->second->rect;
    }
    for (const auto& entry : after.topDown) {
        if (!earlier.count(entry.window))
            changed += entry.rect;
        else
            orderAfter.push_back(entry.window);
    }
    for (size_t i = 0; i < orderBefore.size() && i < orderAfter.size(); ++i) {
        if (orderBefore[i] == orderAfter[i])
            continue;
        changed += earlier[orderBefore[i]]->rect;
        changed += later[orderAfter[i]]->rect;
    }
    return changed;
}

} // namespace

WindowLayout readWindowLayout(Display* dpy, const std::set<quint32>& shownWindowIDs)
{
    const Window root = DefaultRootWindow(dpy);
    WindowLayout layout;
    ErrorTrap trap(dpy);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, root, &rootReturn, &parent, &children, &count))
        return layout;
    layout.readable = true;
    const std::vector<Window> stack(children, children + count); // bottom first
    if (children)
        XFree(children);
    const bool composited = x11::compositingManagerRunning(dpy);

    // The managed windows, and which top-level window holds each.
    const auto clients = windows(dpy, root, "_NET_CLIENT_LIST");
    const std::set<Window> clientSet(clients.begin(), clients.end());
    std::map<Window, bool> topLevelShown; // a frame shows when one of its clients is shown
    for (Window client : clients) {
        bool& shown = topLevelShown[topLevel(dpy, client, root)];
        shown = shown || shownWindowIDs.count(static_cast<quint32>(client)) > 0;
    }
    const ClientMap clientMap(dpy);
    std::set<XID> shownClients;
    for (quint32 id : shownWindowIDs)
        if (const XID client = clientMap.clientOf(id))
            shownClients.insert(client);

    // An override-redirect window is shown when its owner is.
    auto ownerShown = [&](Window window) {
        Window current = window;
        for (int step = 0; step < kMaxChain; ++step) {
            Window target = None;
            if (!XGetTransientForHint(dpy, current, &target) || target == None || target == root)
                break;
            if (shownWindowIDs.count(static_cast<quint32>(target)))
                return true;
            if (clientSet.count(target))
                return false; // a managed window that is not shown
            if (auto frame = topLevelShown.find(target); frame != topLevelShown.end())
                return frame->second;
            current = target;
        }
        const XID client = clientMap.clientOf(window);
        return client != 0 && shownClients.count(client) > 0;
    };

    std::vector<XWindowAttributes> attributesOf;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(dpy, *it, &attributes) || attributes.map_state != IsViewable ||
            attributes.c_class == InputOnly)
            continue;
        const int border = attributes.border_width;
        WindowLayout::Entry entry;
        entry.window = *it;
        entry.rect = QRect(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border);
        entry.cover = entry.rect;
        if (shownWindowIDs.count(static_cast<quint32>(*it)))
            entry.shown = true;
        else if (auto frame = topLevelShown.find(*it); frame != topLevelShown.end())
            entry.shown = frame->second;
        else if (attributes.override_redirect)
            entry.shown = ownerShown(*it);
        layout.topDown.push_back(entry);
        attributesOf.push_back(attributes);
    }
    // A shown window over a hidden one hides it only where it is opaque; its shape is asked only then.
    // A hidden window is blanked whole, whatever its shape.
    for (size_t i = 0; i < layout.topDown.size(); ++i) {
        WindowLayout::Entry& entry = layout.topDown[i];
        if (!entry.shown)
            continue;
        const bool overHidden = std::any_of(layout.topDown.begin() + static_cast<ptrdiff_t>(i) + 1, layout.topDown.end(),
                                            [&](const WindowLayout::Entry& below) {
                                                return !below.shown && below.rect.intersects(entry.rect);
                                            });
        if (overHidden)
            entry.cover = opaqueRegion(dpy, entry.window, attributesOf[i], composited, entry.rect);
    }
    trap.sync();
    return layout;
}

int blankHiddenWindows(XImage* picture, QPoint origin, const WindowLayout& before, const WindowLayout& after,
                       const StackChanges& changes)
{
    const QRect area(origin, QSize(picture->width, picture->height));
    if (!before.readable || !after.readable) {
        // Nothing is known of what the picture shows: none of it may go out.
        for (int row = 0; row < picture->height; ++row)
            std::memset(picture->data + static_cast<ptrdiff_t>(row) * picture->bytes_per_line, 0,
                        static_cast<size_t>(picture->width) * 4);
        return -1;
    }
    QRegion blank = hiddenRegion(before) + hiddenRegion(after) + changedRegion(before, after) + changes.areas;
    for (const WindowLayout* layout : {&before, &after})
        for (const WindowLayout::Entry& entry : layout->topDown)
            if (changes.windows.count(entry.window))
                blank += entry.rect;
    for (const QRect& rect : blank.intersected(area)) {
        const QRect local = rect.translated(-origin);
        for (int row = local.top(); row <= local.bottom(); ++row)
            std::memset(picture->data + static_cast<ptrdiff_t>(row) * picture->bytes_per_line + local.left() * 4, 0,
                        static_cast<size_t>(local.width()) * 4);
    }
    return static_cast<int>(std::count_if(after.topDown.begin(), after.topDown.end(),
                                          [](const WindowLayout::Entry& e) { return !e.shown; }));
}

} // namespace lc::x11
