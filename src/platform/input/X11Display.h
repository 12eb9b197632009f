#pragma once

// Connections of the input layer's own to an X display (the toolkit's connection is not ours to use
// from here). Without the X headers: Display is the Xlib structure behind this name.

#include <QByteArray>

struct _XDisplay;

namespace lc::x11 {

// `name` empty: the display of the environment (DISPLAY). Null when no X server answers.
_XDisplay* openDisplay(const QByteArray& name);
// How log lines name the display.
QByteArray describeDisplay(const QByteArray& name);

} // namespace lc::x11
