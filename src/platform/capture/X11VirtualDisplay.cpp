#include "platform/capture/X11VirtualDisplay.h"

#include "platform/foundation/Log.h"

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/capture/X11Support.h"
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace lc {
namespace {

// The screen size before the first extended display grew it: width, height, width mm, height mm.
constexpr const char* kBaseSizeProperty = "_LUMACASTER2_BASE_SCREEN_SIZE";

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
    Window root() const { return DefaultRootWindow(display); }
};

bool hasMonitors(Display* dpy)
{
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(dpy, &event, &error) && XRRQueryVersion(dpy, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 5));
}

struct Monitor {
    Atom name;
    QRect geometry;
};

std::vector<Monitor> monitors(Display* dpy)
{
    std::vector<Monitor> result;
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(dpy, DefaultRootWindow(dpy), False, &count);
    for (int i = 0; i < count; ++i)
        result.push_back({list[i].name, QRect(list[i].x, list[i].y, list[i].width, list[i].height)});
    if (list)
        XRRFreeMonitors(list);
    return result;
}

QSize screenSize(Display* dpy)
{
    const int screen = DefaultScreen(dpy);
    return {DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
}

void setScreenSize(Display* dpy, QSize size, int widthMM, int heightMM)
{
    XRRSetScreenSize(dpy, DefaultRootWindow(dpy), size.width(), size.height(), widthMM, heightMM);
}

// Gives the screen back the size it had before extended displays grew it, when nothing left lies
// outside that size.
void restoreBaseSize(Display* dpy)
{
    const Atom property = x11::atom(dpy, kBaseSizeProperty);
    const auto base = x11::cardinals(dpy, DefaultRootWindow(dpy), kBaseSizeProperty, XA_CARDINAL);
    if (base.size() != 4)
        return;
    const QRect baseRect(0, 0, static_cast<int>(base[0]), static_cast<int>(base[1]));
    for (const Monitor& monitor : monitors(dpy))
        if (!baseRect.contains(monitor.geometry))
            return; // another monitor still needs the room
    setScreenSize(dpy, baseRect.size(), static_cast<int>(base[2]), static_cast<int>(base[3]));
    XDeleteProperty(dpy, DefaultRootWindow(dpy), property);
    LC_LOG_INFO("[VirtualDisplay] screen restored to {}x{}", baseRect.width(), baseRect.height());
}

int deleteMonitors(Display* dpy, Atom name)
{
    int removed = 0;
    for (const Monitor& monitor : monitors(dpy)) {
        if (monitor.name != name)
            continue;
        XRRDeleteMonitor(dpy, DefaultRootWindow(dpy), name);
        ++removed;
    }
    return removed;
}

} // namespace

QString X11VirtualDisplay::unavailableReason()
{
    Connection connection;
    if (!connection.display)
        return QStringLiteral("The X display cannot be opened.");
    if (!hasMonitors(connection.display))
        return QStringLiteral("This X server cannot add monitors (RandR 1.5 is missing).");
    return {};
}

std::unique_ptr<X11VirtualDisplay> X11VirtualDisplay::create(const VirtualDisplayDescriptor& descriptor, QString* reason)
{
    auto fail = [reason](QString why) -> std::unique_ptr<X11VirtualDisplay> {
        LC_LOG_ERROR("[VirtualDisplay] {}", why);
        if (reason)
            *reason = std::move(why);
        return nullptr;
    };
    const int width = static_cast<int>(std::min<quint32>(descriptor.maxPixelsWide, 32767));
    const int height = static_cast<int>(std::min<quint32>(descriptor.maxPixelsHigh, 32767));
    if (descriptor.name.isEmpty() || width <= 0 || height <= 0)
        return fail(QStringLiteral("no name or no size for the extended display"));
    Connection connection;
    Display* dpy = connection.display;
    if (!dpy)
        return fail(QStringLiteral("The X display cannot be opened."));
    if (!hasMonitors(dpy))
        return fail(QStringLiteral("This X server cannot add monitors (RandR 1.5 is missing)."));

    x11::ErrorTrap trap(dpy);
    const QByteArray nameUtf8 = descriptor.name.toUtf8();
    const Atom name = XInternAtom(dpy, nameUtf8.constData(), False);
    deleteMonitors(dpy, name);
    int right = 0;
    for (const Monitor& monitor : monitors(dpy))
        right = std::max(right, monitor.geometry.x() + monitor.geometry.width());
    const QRect geometry(right, 0, width, height);

    const QSize current = screenSize(dpy);
    const QSize needed(std::max(current.width(), geometry.right() + 1), std::max(current.height(), geometry.bottom() + 1));
    if (needed != current) {
        int minWidth = 0;
        int minHeight = 0;
        int maxWidth = 0;
        int maxHeight = 0;
        XRRGetScreenSizeRange(dpy, connection.root(), &minWidth, &minHeight, &maxWidth, &maxHeight);
        if (needed.width() > maxWidth || needed.height() > maxHeight)
            return fail(QStringLiteral("The screen cannot grow to %1x%2 (at most %3x%4).")
                            .arg(needed.width()).arg(needed.height()).arg(maxWidth).arg(maxHeight));
        const int screen = DefaultScreen(dpy);
        const int currentWidthMM = DisplayWidthMM(dpy, screen);
        const int currentHeightMM = DisplayHeightMM(dpy, screen);
        const Atom property = x11::atom(dpy, kBaseSizeProperty);
        if (x11::cardinals(dpy, connection.root(), kBaseSizeProperty, XA_CARDINAL).size() != 4) {
            const long base[4] = {current.width(), current.height(), currentWidthMM, currentHeightMM};
            XChangeProperty(dpy, connection.root(), property, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(base), 4);
        }
        // Keep the pixel density the screen reports.
        const int widthMM = current.width() > 0 ? currentWidthMM * needed.width() / current.width() : 0;
        const int heightMM = current.height() > 0 ? currentHeightMM * needed.height() / current.height() : 0;
        setScreenSize(dpy, needed, widthMM, heightMM);
        LC_LOG_INFO("[VirtualDisplay] screen grown from {}x{} to {}x{}", current.width(), current.height(),
                    needed.width(), needed.height());
    }

    XRRMonitorInfo info {};
    info.name = name;
    info.primary = False;
    info.automatic = False;
    info.noutput = 0;
    info.x = geometry.x();
    info.y = geometry.y();
    info.width = geometry.width();
    info.height = geometry.height();
    info.mwidth = static_cast<int>(descriptor.sizeInMillimeters.width());
    info.mheight = static_cast<int>(descriptor.sizeInMillimeters.height());
    info.outputs = nullptr;
    XRRSetMonitor(dpy, connection.root(), &info);
    if (const int code = trap.sync(); code != 0) {
        restoreBaseSize(dpy);
        return fail(QStringLiteral("The X server refused the monitor (error %1).").arg(code));
    }
    LC_LOG_INFO("[VirtualDisplay] {} added at {}x{}+{}+{}", descriptor.name, width, height, geometry.x(), geometry.y());
    return std::unique_ptr<X11VirtualDisplay>(new X11VirtualDisplay(descriptor.name, static_cast<quint32>(name), geometry));
}

int X11VirtualDisplay::removeAll(const QString& name)
{
    Connection connection;
    Display* dpy = connection.display;
    if (!dpy || !hasMonitors(dpy))
        return 0;
    x11::ErrorTrap trap(dpy);
    const QByteArray nameUtf8 = name.toUtf8();
    const int removed = deleteMonitors(dpy, XInternAtom(dpy, nameUtf8.constData(), False));
    restoreBaseSize(dpy);
    trap.sync();
    return removed;
}

X11VirtualDisplay::~X11VirtualDisplay()
{
    if (removeAll(name_) > 0)
        LC_LOG_INFO("[VirtualDisplay] {} removed", name_);
}

} // namespace lc
