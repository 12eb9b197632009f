#include "platform/input/OverlayInputShape.h"

#include "platform/foundation/Log.h"
#include "platform/input/X11Display.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace lc {

namespace {

Display* shapeDisplay()
{
    static X11Display display{QByteArray()};
    return display.open(
        [](const QByteArray& name) { LC_LOG_INFO("[OverlayInputShape] no X server at '{}'", name.constData()); },
        [](Display* x, const QByteArray& name) {
            int event = 0;
            int error = 0;
            if (XShapeQueryExtension(x, &event, &error))
                return true;
            LC_LOG_INFO("[OverlayInputShape] the X server at '{}' cannot shape windows", name.constData());
            return false;
        });
}

// A window that went away between the caller's look and ours is no reason to end the program, which
// Xlib's default error handler would do.
int ignoreError(Display*, XErrorEvent* error)
{
    LC_LOG_WARN("[OverlayInputShape] the X server refused a shape: error {} on request {}.{}",
                static_cast<int>(error->error_code), static_cast<int>(error->request_code),
                static_cast<int>(error->minor_code));
    return 0;
}

bool setShape(quintptr windowId, int kind, const QRect* area)
{
    Display* x = shapeDisplay();
    if (!x || !windowId)
        return false;
    XSync(x, False);
    const auto previous = XSetErrorHandler(ignoreError);
    const auto window = static_cast<Window>(windowId);
    if (area) {
        XRectangle rectangle{static_cast<short>(area->x()), static_cast<short>(area->y()),
                             static_cast<unsigned short>(std::max(0, area->width())),
                             static_cast<unsigned short>(std::max(0, area->height()))};
        XShapeCombineRectangles(x, window, kind, 0, 0, &rectangle, area->isEmpty() ? 0 : 1, ShapeSet, Unsorted);
    } else {
        XShapeCombineMask(x, window, kind, 0, 0, None, ShapeSet);
    }
    XSync(x, False);
    XSetErrorHandler(previous);
    return true;
}

} // namespace

bool OverlayInputShape::isAvailable()
{
    return shapeDisplay() != nullptr;
}

bool OverlayInputShape::takePointerOnlyIn(quintptr windowId, const QRect& area)
{
    return setShape(windowId, ShapeInput, &area);
}

bool OverlayInputShape::showOnlyIn(quintptr windowId, const QRect& area)
{
    return setShape(windowId, ShapeBounding, &area);
}

bool OverlayInputShape::takeWholePointer(quintptr windowId)
{
    return setShape(windowId, ShapeInput, nullptr);
}

std::optional<QRect> OverlayInputShape::inputBounds(quintptr windowId)
{
    Display* x = shapeDisplay();
    if (!x || !windowId)
        return std::nullopt;
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(x, static_cast<Window>(windowId), ShapeInput, &count, &ordering);
    QRect bounds;
    for (int i = 0; i < count; ++i)
        bounds |= QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    if (rectangles)
        XFree(rectangles);
    return bounds;
}

} // namespace lc
