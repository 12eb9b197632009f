#include "platform/x11/OverlayInputShape.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <vector>

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace lc {

namespace {

// The toolkit's connection, where the window was made: a request there reaches the server after the
// toolkit's own requests for the window, its creation among them.
Display* shapeDisplay()
{
    Display* display = x11::toolkitDisplay();
    if (!display)
        return nullptr;
    static const bool canShape = [display] {
        int event = 0;
        int error = 0;
        if (XShapeQueryExtension(display, &event, &error))
            return true;
        LC_LOG_INFO("[OverlayInputShape] the X server cannot shape windows");
        return false;
    }();
    return canShape ? display : nullptr;
}

bool setShape(quintptr windowId, int kind, const QRegion* area)
{
    Display* x = shapeDisplay();
    if (!x || !windowId)
        return false;
    x11::ErrorTrap trap(x);
    const auto window = static_cast<Window>(windowId);
    if (area) {
        std::vector<XRectangle> rectangles;
        for (const QRect& rect : *area)
            rectangles.push_back({static_cast<short>(rect.x()), static_cast<short>(rect.y()),
                                  static_cast<unsigned short>(std::max(0, rect.width())),
                                  static_cast<unsigned short>(std::max(0, rect.height()))});
        XShapeCombineRectangles(x, window, kind, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()), ShapeSet,
                                YXBanded);
    } else {
        XShapeCombineMask(x, window, kind, 0, 0, None, ShapeSet);
    }
    if (const int error = trap.sync()) {
        const XErrorEvent& refusal = trap.firstError();
        LC_LOG_WARN("[OverlayInputShape] the X server refused the shape of 0x{:x}: error {} on request {}.{} for 0x{:x}",
                    windowId, error, static_cast<int>(refusal.request_code), static_cast<int>(refusal.minor_code),
                    refusal.resourceid);
        return false;
    }
    return true;
}

} // namespace

bool OverlayInputShape::isAvailable()
{
    return shapeDisplay() != nullptr;
}

bool OverlayInputShape::takePointerOnlyIn(quintptr windowId, const QRegion& area)
{
    return setShape(windowId, ShapeInput, &area);
}

bool OverlayInputShape::takePointerEverywhere(quintptr windowId)
{
    return setShape(windowId, ShapeInput, nullptr);
}

bool OverlayInputShape::showOnlyIn(quintptr windowId, const QRegion& area)
{
    return setShape(windowId, ShapeBounding, &area);
}

bool OverlayInputShape::showWhole(quintptr windowId)
{
    return setShape(windowId, ShapeBounding, nullptr);
}

std::optional<QRect> OverlayInputShape::inputBounds(quintptr windowId)
{
    Display* x = shapeDisplay();
    if (!x || !windowId)
        return std::nullopt;
    x11::ErrorTrap trap(x);
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(x, static_cast<Window>(windowId), ShapeInput, &count, &ordering);
    QRect bounds;
    for (int i = 0; i < count; ++i)
        bounds |= QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    if (rectangles)
        XFree(rectangles);
    if (trap.sync() != 0)
        return std::nullopt;
    return bounds;
}

} // namespace lc
