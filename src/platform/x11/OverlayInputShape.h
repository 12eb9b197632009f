#pragma once

// Which parts of a top-level window take the pointer. An overlay over the whole screen lets every click
// through to the windows below except where its own controls are (X11: the window's input shape, which
// leaves what the window shows untouched). Main thread.

#include <QRect>
#include <QRegion>
#include <QtGlobal>

#include <optional>

namespace lc {

class OverlayInputShape {
public:
    // Whether this desktop can shape a window's input (an X server with the SHAPE extension).
    static bool isAvailable();
    // Only `area` (window coordinates, device pixels) of the window `windowId` takes the pointer; an
    // empty area lets every click through. False when the input cannot be shaped here. The server
    // checks each request: a refusal is logged with its error, and false.
    static bool takePointerOnlyIn(quintptr windowId, const QRegion& area);
    // The whole window takes the pointer again.
    static bool takeWholePointer(quintptr windowId);
    // The window's input shape as the X server holds it: its rectangles' bounding box, empty when it
    // takes no input; none when it cannot be read (tests).
    static std::optional<QRect> inputBounds(quintptr windowId);
};

} // namespace lc
