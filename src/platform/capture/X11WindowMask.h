#pragma once

// Blanks, in a grabbed picture of the root window, what windows outside a known set show: the allow
// list's guarantee that an application it leaves out never reaches the picture, also a window that
// opened a moment ago. The layout of the top-level windows is read before and after the grab, and
// the picture is blanked where either reading hides a window and wherever a window changed between
// them, so that a window raised, moved or mapped during the grab cannot show.
//
// A window hides what lies below it only where it draws opaque pixels: inside its bounding shape (an
// overlay shaped to its controls hides nothing else), and nowhere when a compositing manager may blend
// it with what is below (a window with an alpha channel, or one given an opacity). When the window tree
// cannot be read, the whole picture is blanked.
//
// A top-level window is shown when it holds a client window of the set (the window manager's frame,
// with its title, belongs to the client). An override-redirect window (menus, tooltips) is shown when
// its owner is: the first window of its WM_TRANSIENT_FOR chain that is a client decides; without one,
// it is shown when the X client that made it (found through the XRes extension) also made a shown
// window. Every other window is blanked, unknown ones among them.

#include <QPoint>
#include <QRect>
#include <QRegion>

#include <set>
#include <vector>

// Xlib's types, without its macros (they clash with Qt).
struct _XDisplay;
struct _XImage;

namespace lc::x11 {

struct WindowLayout {
    struct Entry {
        unsigned long window = 0; // the child of the root window
        QRect rect;               // with its border, in root coordinates
        bool shown = false;
        QRegion cover;            // what it hides of the windows below it, in root coordinates
    };
    std::vector<Entry> topDown; // viewable top-level windows, the top of the stack first
    bool readable = false;      // false: the window tree could not be read, nothing is known
};

WindowLayout readWindowLayout(_XDisplay* display, const std::set<quint32>& shownWindowIDs);

// Top-level windows the server reported as changed (restacked, moved, mapped, unmapped) between two
// readings, and where configure events placed them.
struct StackChanges {
    std::set<unsigned long> windows;
    QRegion areas;
};

// `picture` shows the root window from `origin`, grabbed after `before` and before `after` were read,
// with `changes` reported in between; returns the number of windows blanked, -1 when the whole picture was.
int blankHiddenWindows(_XImage* picture, QPoint origin, const WindowLayout& before, const WindowLayout& after,
                       const StackChanges& changes = {});

} // namespace lc::x11
