#pragma once

// Blanks, in a grabbed picture of the root window, what windows outside a known set show: the allow
// list's guarantee that an application it leaves out never reaches the picture, also a window that
// opened a moment ago. Windows are taken top-down from the window manager's stacking list, so a
// shown window that lies above a blanked one keeps its pixels.

#include <QPoint>

#include <set>

// Xlib's types, without its macros (they clash with Qt).
struct _XDisplay;
struct _XImage;

namespace lc::x11 {

// `picture` shows the root window from `origin`; returns the number of windows blanked.
int blankWindowsNotShown(_XDisplay* display, _XImage* picture, QPoint origin, const std::set<quint32>& shownWindowIDs);

} // namespace lc::x11
