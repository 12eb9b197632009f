#include "platform/capture/X11VirtualDisplay.h"

#include "platform/foundation/Log.h"

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lc {
namespace {

// The screen size before the first extended display grew it: width, height, width mm, height mm.
constexpr const char* kBaseSizeProperty = "_LUMACASTER2_BASE_SCREEN_SIZE";
// Modes this program adds to the outputs it drives start with this name.
constexpr const char* kModePrefix = "Lumacaster2 ";

const QString kNoSpareOutput = QStringLiteral(
    "The display driver offers no spare output to drive an extended display (no disconnected output with a free CRTC).");

// Holds the lock from before the open until after the close: no other thread asks RandR anything meanwhile.
struct Connection {
    std::unique_lock<std::recursive_mutex> lock = x11::lockConnections();
    Display* display = x11::openDisplay();
    ~Connection() { x11::closeDisplay(display); }
    Window root() const { return DefaultRootWindow(display); }
};

// The server's outputs, CRTCs and modes, freed with the object.
struct Resources {
    XRRScreenResources* res = nullptr;
    explicit Resources(Display* dpy) : res(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy))) {}
    ~Resources()
    {
        if (res)
            XRRFreeScreenResources(res);
    }
};

struct OutputInfo {
    XRROutputInfo* info = nullptr;
    OutputInfo(Display* dpy, XRRScreenResources* res, RROutput output) : info(XRRGetOutputInfo(dpy, res, output)) {}
    ~OutputInfo()
    {
        if (info)
            XRRFreeOutputInfo(info);
    }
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
    XRRMonitorInfo* list = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    for (int i = 0; i < count; ++i)
        result.push_back({list[i].name, QRect(list[i].x, list[i].y, list[i].width, list[i].height)});
    if (list)
        XRRFreeMonitors(list);
    return result;
}

// Asked of the server: Xlib's own idea of the size changes only when it handles the change events.
QSize screenSize(Display* dpy)
{
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &width, &height, &border, &depth);
    return {static_cast<int>(width), static_cast<int>(height)};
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

// The marker on an output: 1 while this program drives it, 0 once it gave it back; none when this
// program never drove it.
std::optional<long> marker(Display* dpy, RROutput output)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XRRGetOutputProperty(dpy, output, x11::atom(dpy, X11VirtualDisplay::kMarkerProperty), 0, 1, False, False,
                             AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        type != None && format == 32 && count == 1 && data)
        value = *reinterpret_cast<const long*>(data);
    if (data)
        XFree(data);
    return value;
}

bool isMarked(Display* dpy, RROutput output)
{
    return marker(dpy, output).value_or(0) == 1;
}

void setMarker(Display* dpy, RROutput output, long value)
{
    XRRChangeOutputProperty(dpy, output, x11::atom(dpy, X11VirtualDisplay::kMarkerProperty), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
}

bool isOurMode(const XRRModeInfo& mode)
{
    return mode.name && QByteArray(mode.name, static_cast<qsizetype>(mode.nameLength)).startsWith(kModePrefix);
}

const XRRModeInfo* findMode(XRRScreenResources* res, RRMode id)
{
    for (int i = 0; i < res->nmode; ++i)
        if (res->modes[i].id == id)
            return &res->modes[i];
    return nullptr;
}

// Switches off the outputs this program drove and takes their modes and markers away; how many.
int releaseOutputs(Display* dpy)
{
    Resources resources(dpy);
    XRRScreenResources* res = resources.res;
    if (!res)
        return 0;
    int released = 0;
    for (int i = 0; i < res->noutput; ++i) {
        const RROutput output = res->outputs[i];
        if (!isMarked(dpy, output))
            continue;
        OutputInfo info(dpy, res, output);
        if (!info.info)
            continue;
        if (info.info->crtc != None)
            XRRSetCrtcConfig(dpy, res, info.info->crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
        for (int m = 0; m < info.info->nmode; ++m)
            if (const XRRModeInfo* mode = findMode(res, info.info->modes[m]); mode && isOurMode(*mode))
                XRRDeleteOutputMode(dpy, output, mode->id);
        // Kept, at 0: some drivers report an output connected once it was driven, and this one is
        // known to be spare.
        setMarker(dpy, output, 0);
        LC_LOG_INFO("[VirtualDisplay] output {} switched off", QString::fromUtf8(info.info->name, info.info->nameLen));
        ++released;
    }
    // Modes that no output uses any more go too (one still in use is refused; the error is dropped).
    for (int i = 0; i < res->nmode; ++i)
        if (isOurMode(res->modes[i]))
            XRRDestroyMode(dpy, res->modes[i].id);
    return released;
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

struct SpareOutput {
    RROutput output = None;
    RRCrtc crtc = None;
    QString name;
};

// An output without a CRTC that drives no monitor: one this program drove before, else a disconnected
// one; and a CRTC it can use that drives nothing.
std::optional<SpareOutput> findSpareOutput(Display* dpy, XRRScreenResources* res)
{
    for (const bool ours : {true, false}) {
        for (int i = 0; i < res->noutput; ++i) {
            OutputInfo info(dpy, res, res->outputs[i]);
            if (!info.info || info.info->crtc != None)
                continue;
            if (ours ? !marker(dpy, res->outputs[i]) : info.info->connection == RR_Connected)
                continue;
            for (int c = 0; c < info.info->ncrtc; ++c) {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, info.info->crtcs[c]);
                if (!crtc)
                    continue;
                const bool idle = crtc->noutput == 0 && crtc->mode == None;
                XRRFreeCrtcInfo(crtc);
                if (idle)
                    return SpareOutput{res->outputs[i], info.info->crtcs[c],
                                       QString::fromUtf8(info.info->name, info.info->nameLen)};
            }
        }
    }
    return std::nullopt;
}

// Timings for a mode of `width` x `height` at `refresh` Hz with reduced blanking (as flat panels and
// virtual outputs take them): 160 pixels of horizontal blanking, at least 460 us of vertical.
XRRModeInfo modeTimings(unsigned width, unsigned height, double refresh, QByteArray& name)
{
    name = QByteArray(kModePrefix) + QByteArray::number(width) + 'x' + QByteArray::number(height);
    const double frame = 1.0 / refresh;
    const double verticalBlank = 460e-6;
    const unsigned blankLines =
        std::max(14u, static_cast<unsigned>(std::ceil(verticalBlank * height / (frame - verticalBlank))));
    XRRModeInfo mode {};
    mode.width = width;
    mode.height = height;
    mode.hSyncStart = width + 48;
    mode.hSyncEnd = width + 80;
    mode.hTotal = width + 160;
    mode.vSyncStart = height + 3;
    mode.vSyncEnd = height + 8;
    mode.vTotal = height + blankLines;
    // Whole steps of 250 kHz, as clock generators take them.
    const double clock = static_cast<double>(mode.hTotal) * mode.vTotal * refresh;
    mode.dotClock = static_cast<unsigned long>(std::floor(clock / 250000.0)) * 250000UL;
    mode.modeFlags = RR_HSyncPositive | RR_VSyncNegative;
    mode.name = name.data();
    mode.nameLength = static_cast<unsigned>(name.size());
    return mode;
}

QString spareOutputReason(Display* dpy)
{
    if (!hasMonitors(dpy))
        return QStringLiteral("This X server cannot add monitors (RandR 1.5 is missing).");
    Resources resources(dpy);
    if (!resources.res || !findSpareOutput(dpy, resources.res))
        return kNoSpareOutput;
    return {};
}

} // namespace

QString X11VirtualDisplay::unavailableReason()
{
    Connection connection;
    if (!connection.display)
        return QStringLiteral("The X display cannot be opened.");
    x11::ErrorTrap trap(connection.display);
    // Outputs of ours left by a run that could not remove them count as spare.
    Resources resources(connection.display);
    if (resources.res)
        for (int i = 0; i < resources.res->noutput; ++i)
            if (isMarked(connection.display, resources.res->outputs[i]))
                return {};
    return spareOutputReason(connection.display);
}

std::unique_ptr<X11VirtualDisplay> X11VirtualDisplay::create(const VirtualDisplayDescriptor& descriptor, QString* reason)
{
    auto fail = [reason](QString why) -> std::unique_ptr<X11VirtualDisplay> {
        LC_LOG_ERROR("[VirtualDisplay] {}", why);
        if (reason)
            *reason = std::move(why);
        return nullptr;
    };
    const int width = static_cast<int>(std::min<quint32>(descriptor.maxPixelsWide, 16384));
    const int height = static_cast<int>(std::min<quint32>(descriptor.maxPixelsHigh, 16384));
    if (descriptor.name.isEmpty() || width <= 0 || height <= 0)
        return fail(QStringLiteral("no name or no size for the extended display"));
    Connection connection;
    Display* dpy = connection.display;
    if (!dpy)
        return fail(QStringLiteral("The X display cannot be opened."));
    if (!hasMonitors(dpy))
        return fail(QStringLiteral("This X server cannot add monitors (RandR 1.5 is missing)."));

    const QByteArray nameUtf8 = descriptor.name.toUtf8();
    const Atom name = XInternAtom(dpy, nameUtf8.constData(), False);
    {
        // The display made before goes first: its output becomes spare again. What fails here (a
        // mode still in use) does not stop the new one.
        x11::ErrorTrap cleanup(dpy);
        deleteMonitors(dpy, name);
        releaseOutputs(dpy);
        cleanup.sync();
        restoreBaseSize(dpy);
        cleanup.sync();
    }
    x11::ErrorTrap trap(dpy);

    Resources resources(dpy);
    if (!resources.res)
        return fail(QStringLiteral("The X server lists no outputs."));
    const auto spare = findSpareOutput(dpy, resources.res);
    if (!spare) {
        restoreBaseSize(dpy);
        return fail(kNoSpareOutput);
    }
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
    auto undo = [&](QString why) {
        deleteMonitors(dpy, name);
        releaseOutputs(dpy);
        restoreBaseSize(dpy);
        trap.sync();
        return fail(std::move(why));
    };

    // The marker goes on first, so that whatever follows can be undone by a later run.
    RROutput output = spare->output;
    setMarker(dpy, output, 1);
    if (const int code = trap.sync(); code != 0)
        return undo(QStringLiteral("The output %1 cannot be marked (X error %2).").arg(spare->name).arg(code));

    const double refresh = !descriptor.modes.empty() && descriptor.modes.front().refreshRate > 0
                               ? descriptor.modes.front().refreshRate
                               : 60.0;
    QByteArray modeName;
    XRRModeInfo timings = modeTimings(static_cast<unsigned>(width), static_cast<unsigned>(height), refresh, modeName);
    const RRMode mode = XRRCreateMode(dpy, connection.root(), &timings);
    if (trap.sync() != 0 || mode == None)
        return undo(QStringLiteral("The X server refused a %1x%2 mode.").arg(width).arg(height));
    XRRAddOutputMode(dpy, output, mode);
    // The resources again: the CRTC is configured against the server's current timestamp.
    Resources updated(dpy);
    const Status status = updated.res ? XRRSetCrtcConfig(dpy, updated.res, spare->crtc, CurrentTime, geometry.x(),
                                                         geometry.y(), mode, RR_Rotate_0, &output, 1)
                                      : RRSetConfigFailed;
    if (const int code = trap.sync(); code != 0 || status != RRSetConfigSuccess)
        return undo(QStringLiteral("The output %1 does not take a %2x%3 mode (X error %4, status %5).")
                        .arg(spare->name).arg(width).arg(height).arg(code).arg(status));

    XRRMonitorInfo info {};
    info.name = name;
    info.primary = False;
    info.automatic = False;
    info.noutput = 1;
    info.x = geometry.x();
    info.y = geometry.y();
    info.width = geometry.width();
    info.height = geometry.height();
    info.mwidth = static_cast<int>(descriptor.sizeInMillimeters.width());
    info.mheight = static_cast<int>(descriptor.sizeInMillimeters.height());
    info.outputs = &output;
    XRRSetMonitor(dpy, connection.root(), &info);
    if (const int code = trap.sync(); code != 0)
        return undo(QStringLiteral("The X server refused the monitor (X error %1).").arg(code));
    LC_LOG_INFO("[VirtualDisplay] {} added on output {} at {}x{}+{}+{}", descriptor.name, spare->name, width, height,
                geometry.x(), geometry.y());
    return std::unique_ptr<X11VirtualDisplay>(
        new X11VirtualDisplay(descriptor.name, static_cast<quint32>(name), geometry, spare->name));
}

int X11VirtualDisplay::removeAll(const QString& name)
{
    Connection connection;
    Display* dpy = connection.display;
    if (!dpy || !hasMonitors(dpy))
        return 0;
    x11::ErrorTrap trap(dpy);
    const QByteArray nameUtf8 = name.toUtf8();
    // A monitor of that name without an output of ours (an older run made those) counts as well.
    const int monitorsRemoved = deleteMonitors(dpy, XInternAtom(dpy, nameUtf8.constData(), False));
    const int outputsReleased = releaseOutputs(dpy);
    trap.sync();
    restoreBaseSize(dpy);
    trap.sync();
    return std::max(monitorsRemoved, outputsReleased);
}

X11VirtualDisplay::~X11VirtualDisplay()
{
    if (removeAll(name_) > 0)
        LC_LOG_INFO("[VirtualDisplay] {} removed", name_);
}

} // namespace lc
