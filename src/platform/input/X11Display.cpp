#include "platform/input/X11Display.h"

#include "platform/x11/X11Support.h"

#include <cstdlib>

namespace lc {

X11Display::X11Display(QByteArray name) : name_(std::move(name)) {}

X11Display::~X11Display()
{
    if (display_)
        XCloseDisplay(display_);
}

_XDisplay* X11Display::open(const std::function<void(const QByteArray& name)>& unreachable,
                            const std::function<bool(_XDisplay* display, const QByteArray& name)>& usable)
{
    if (opened_)
        return display_;
    opened_ = true;
    const char* environment = std::getenv("DISPLAY");
    const QByteArray shownName = !name_.isEmpty()                 ? name_
                                 : environment && *environment ? QByteArray(environment)
                                                               : QByteArrayLiteral("(DISPLAY is not set)");
    Display* display = XOpenDisplay(name_.isEmpty() ? nullptr : name_.constData());
    if (!display) {
        unreachable(shownName);
        return nullptr;
    }
    // A session that ends takes the server: the program then ends its own way, not from this thread.
    x11::surviveServerLoss(display);
    if (!usable(display, shownName)) {
        XCloseDisplay(display);
        return nullptr;
    }
    display_ = display;
    return display_;
}

} // namespace lc
