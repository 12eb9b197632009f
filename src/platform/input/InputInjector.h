#pragma once

// Posts key presses and pointer events to the desktop as if they came from this computer's own keyboard
// and mouse. Points are in desktop coordinates: origin at the top-left corner of the whole desktop (the X
// root window), y growing downwards, in device pixels. Main thread only.

#include "platform/input/KeyModifiers.h"
#include "platform/input/KeySymbols.h"

#include <QPointF>

namespace lc {

enum class MouseButton { left, right };

class InputInjector {
public:
    virtual ~InputInjector() = default;

    // False when this desktop takes no posted input (no X display, or an X server without the XTEST
    // extension); the back end has then logged why once, and every call below does nothing.
    virtual bool isPostingAvailable() = 0;

    // Holds `modifiers` down (the keys keyHeldFor() names, in the order of kHeldModifiers), presses and
    // releases `key`, then lets the modifiers go in reverse order. False when nothing was posted: no
    // input, or no key on the keyboard in use gives `key`.
    virtual bool pressKey(KeySym key, KeyModifiers modifiers) = 0;

    virtual void moveCursor(QPointF point) = 0;
    // Moves the cursor to `point`, then presses or releases `button` there. `clickCount` 2 marks the press
    // and release of a double click; desktops that tell double clicks by timing alone may ignore it.
    virtual void postMouseButton(MouseButton button, bool down, QPointF point, int clickCount) = 0;
    // Moves the cursor to `point` with `button` held down.
    virtual void postMouseDrag(MouseButton button, QPointF point) = 0;
    // Scrolls by whole pixels; positive values scroll up and to the left, like a wheel turned away from
    // the user. Desktops that scroll in wheel steps keep the pixels that do not make a whole step.
    virtual void postScroll(int verticalPixels, int horizontalPixels) = 0;
};

} // namespace lc
