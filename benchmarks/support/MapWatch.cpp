#include "support/MapWatch.h"

#include <X11/Xlib.h>
#include <poll.h>

namespace lc::bench {

using SteadyClock = std::chrono::steady_clock;

MapWatch::MapWatch(const QString& display)
{
    display_ = XOpenDisplay(display.toLocal8Bit().constData());
    if (display_) {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);
    }
}

MapWatch::~MapWatch()
{
    if (display_)
        XCloseDisplay(display_);
}

std::optional<SteadyClock::time_point> MapWatch::nextMap(std::chrono::milliseconds timeout)
{
    const auto deadline = SteadyClock::now() + timeout;
    while (SteadyClock::now() < deadline) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify)
                return SteadyClock::now();
        }
        pollfd wait{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&wait, 1, 5);
    }
    return std::nullopt;
}

void MapWatch::drain()
{
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

} // namespace lc::bench
