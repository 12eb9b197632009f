#pragma once

// Which parts of a top-level window show and take the pointer (X11: its bounding and input shapes). An
// overlay over the whole screen lets every click through to the windows below except where its own
// controls are, and without a compositing manager shows only what it draws. The shapes are set on the
// toolkit's own connection, behind the toolkit's back: its idea of the window (where a click lands
// among its widgets) stays whole. Window ids are the native window's of this moment
// (QWindow::winId(); the toolkit makes a window anew when its kind changes). Main thread.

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
    static bool takePointerEverywhere(quintptr windowId);
    // Only `area` (window coordinates, device pixels) of the window shows; the server takes clicks only
    // there too. An empty area shows nothing.
    static bool showOnlyIn(quintptr windowId, const QRegion& area);
    // The whole window shows again.
    static bool showWhole(quintptr windowId);
    // The window's input shape as the X server holds it: its rectangles' bounding box, empty when it
    // takes no input; none when it cannot be read (tests).
    static std::optional<QRect> inputBounds(quintptr windowId);
};

} // namespace lc
