#include "platform/input/X11Display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace lc::x11 {

_XDisplay* openDisplay(const QByteArray& name)
{
    return XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
}

QByteArray describeDisplay(const QByteArray& name)
{
    if (!name.isEmpty())
        return name;
    const char* environment = std::getenv("DISPLAY");
    return environment && *environment ? QByteArray(environment) : QByteArrayLiteral("(DISPLAY is not set)");
}

} // namespace lc::x11
