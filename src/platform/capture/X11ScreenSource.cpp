#include "platform/capture/X11ScreenSource.h"

#include "platform/capture/X11CaptureStream.h"
#include "platform/capture/X11VirtualDisplay.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDateTime>
#include <QFileInfo>

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"
#include <X11/Xatom.h>
#include <algorithm>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <map>
#include <unistd.h>

namespace lc {
namespace {

// The desktop files are read again at most this often, so that newly installed programs show up.
constexpr qint64 kDesktopFilesMaxAgeMs = 30000;

QString executableOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().section(QLatin1Char('/'), -1);
}

// A picture of `area` of `drawable`, scaled down to fit `fit`; empty when the server cannot give one
// or it is not in a 32-bit format.
QImage grabArea(Display* dpy, Drawable drawable, QRect area, QSize fit)
{
    if (area.isEmpty())
        return {};
    x11::ErrorTrap trap(dpy);
    XImage* image = XGetImage(dpy, drawable, area.x(), area.y(), static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    trap.sync();
    if (!image)
        return {};
    QImage picture;
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
        const QImage view(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                          image->bytes_per_line, QImage::Format_RGB32);
        picture = fit.isEmpty() || (view.width() <= fit.width() && view.height() <= fit.height())
                      ? view.copy()
                      : view.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    XDestroyImage(image);
    return picture;
}

} // namespace

struct X11ScreenSource::Connection {
    Display* display = nullptr;
    ~Connection() { x11::closeDisplay(display); }
};

X11ScreenSource::X11ScreenSource() : connection_(std::make_unique<Connection>()), queue_(QStringLiteral("capture.x11.content")) {}

X11ScreenSource::~X11ScreenSource()
{
    // The queue's work uses the connection: let it finish before the connection closes.
    queue_.sync([] {});
}

void X11ScreenSource::getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                                          ContentCompletion completion)
{
    queue_.async([this, excludingDesktopWindows, onScreenWindowsOnly, completion = std::move(completion)]() mutable {
        CaptureError error;
        auto content = readContent(excludingDesktopWindows, onScreenWindowsOnly, &error);
        MainQueue::async([completion = std::move(completion), content = std::move(content), error] {
            completion(content, error);
        });
    });
}

void X11ScreenSource::takePictures(std::vector<CaptureDisplay> displays, std::vector<CaptureWindow> windows, QSize fit,
                                   PicturesCompletion completion)
{
    queue_.async([this, displays = std::move(displays), windows = std::move(windows), fit,
                  completion = std::move(completion)]() mutable {
        std::vector<QImage> displayPictures(displays.size());
        std::vector<QImage> windowPictures(windows.size());
        if (!connection_->display)
            connection_->display = x11::openDisplay();
        if (Display* dpy = connection_->display) {
            const Window root = DefaultRootWindow(dpy);
            for (size_t i = 0; i < displays.size(); ++i)
                displayPictures[i] = grabArea(dpy, root, displays[i].frame, fit);
            for (size_t i = 0; i < windows.size(); ++i) {
                const auto window = static_cast<Window>(windows[i].windowID);
                XWindowAttributes attributes{};
                x11::ErrorTrap trap(dpy);
                const bool known = XGetWindowAttributes(dpy, window, &attributes) != 0;
                if (trap.sync() != 0 || !known || attributes.map_state != IsViewable)
                    continue;
                windowPictures[i] = grabArea(dpy, window, QRect(0, 0, attributes.width, attributes.height), fit);
            }
        }
        MainQueue::async([completion = std::move(completion), displayPictures = std::move(displayPictures),
                          windowPictures = std::move(windowPictures)]() mutable {
            completion(std::move(displayPictures), std::move(windowPictures));
        });
    });
}

std::optional<ShareableContent> X11ScreenSource::readContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                                                             CaptureError* error)
{
    if (!connection_->display)
        connection_->display = x11::openDisplay();
    Display* dpy = connection_->display;
    if (!dpy) {
        if (error)
            *error = {1, QStringLiteral("cannot open the X display")};
        return std::nullopt;
    }
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (desktopFilesLoadedMs_ < 0 || nowMs - desktopFilesLoadedMs_ > kDesktopFilesMaxAgeMs) {
        desktopFiles_.load();
        desktopFilesLoadedMs_ = nowMs;
    }
    x11::ErrorTrap trap(dpy);
    const Window root = DefaultRootWindow(dpy);
    ShareableContent content;

    {
        const auto lock = x11::lockConnections();
        int monitorCount = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &monitorCount);
        for (int i = 0; i < monitorCount; ++i) {
            char* name = XGetAtomName(dpy, monitors[i].name);
            content.displays.push_back({static_cast<quint32>(monitors[i].name), QString::fromUtf8(name ? name : ""),
                                        QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height), 1.0});
            if (name)
                XFree(name);
        }
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    if (content.displays.empty()) {
        // A server without RandR monitors: the whole root window is the one display.
        content.displays.push_back({static_cast<quint32>(root), QStringLiteral("Screen"),
                                    QRect(0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))),
                                    1.0});
    }

    content.windowsListedAtNs = captureClockNowNs();
    auto clients = x11::windows(dpy, root, "_NET_CLIENT_LIST_STACKING");
    if (clients.empty())
        clients = x11::windows(dpy, root, "_NET_CLIENT_LIST");
    const Atom desktopType = x11::atom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom dockType = x11::atom(dpy, "_NET_WM_WINDOW_TYPE_DOCK");
    const qint64 ownPid = getpid();
    // Identity is per window: one process may show windows of two programs. Programs are told apart
    // by process and identity; those that do not tell their process id by identity alone.
    std::map<std::pair<qint64, QString>, size_t> appIndexByIdentity;
    // Top of the stack first.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        const Window w = *it;
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(dpy, w, &attributes))
            continue;
        const bool viewable = attributes.map_state == IsViewable;
        if (onScreenWindowsOnly && !viewable)
            continue;
        const auto types = x11::cardinals(dpy, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        const bool isDesktop = std::find(types.begin(), types.end(), desktopType) != types.end();
        if (excludingDesktopWindows && isDesktop)
            continue;
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);

        CaptureWindow window;
        window.windowID = static_cast<quint32>(w);
        window.frame = QRect(x, y, attributes.width, attributes.height);
        window.isOnScreen = viewable;
        window.isDesktopComponent = isDesktop || std::find(types.begin(), types.end(), dockType) != types.end();
        if (auto title = x11::utf8Property(dpy, w, "_NET_WM_NAME")) {
            window.title = *title;
        } else {
            char* name = nullptr;
            if (XFetchName(dpy, w, &name) && name) {
                window.title = QString::fromLocal8Bit(name);
                XFree(name);
            }
        }
        XClassHint hint {};
        QString windowClass;
        QString windowInstance;
        if (XGetClassHint(dpy, w, &hint)) {
            windowInstance = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "");
            windowClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        // The application ids toolkits set on their windows (GTK, and Qt and KDE programs).
        QStringList applicationIds;
        for (const char* property : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"})
            if (auto id = x11::utf8Property(dpy, w, property); id && !id->isEmpty())
                applicationIds << *id;
        const qint64 pid = static_cast<qint64>(x11::cardinal(dpy, w, "_NET_WM_PID").value_or(0));
        QString identity;
        QString applicationName;
        if (pid == ownPid) {
            identity = ownBundleIdentifier();
        } else if (const WindowDesktopEntry* entry =
                       desktopFiles_.match(windowClass, windowInstance, executableOf(pid), applicationIds)) {
            identity = entry->id;
            applicationName = entry->name;
        } else {
            identity = !applicationIds.isEmpty() ? applicationIds.front() : windowClass;
        }
        if (applicationName.isEmpty())
            applicationName = !windowClass.isEmpty() ? windowClass : identity;
        std::optional<size_t> appIndex;
        if (!identity.isEmpty() || pid > 0) {
            const auto key = std::make_pair(pid > 0 ? pid : 0, identity);
            if (auto found = appIndexByIdentity.find(key); found != appIndexByIdentity.end()) {
                appIndex = found->second;
            } else {
                CaptureApplication app;
                app.processID = pid;
                app.bundleIdentifier = identity;
                app.applicationName = applicationName;
                content.applications.push_back(app);
                appIndex = content.applications.size() - 1;
                appIndexByIdentity[key] = *appIndex;
            }
        }
        if (appIndex)
            window.owningApplication = content.applications[*appIndex];
        content.windows.push_back(window);
    }
    if (trap.sync() != 0)
        LC_LOG_DEBUG("[Capture] a window went away while the list was read");
    return content;
}

std::shared_ptr<CaptureStream> X11ScreenSource::makeStream(const ContentFilter& filter,
                                                           const StreamConfiguration& configuration)
{
    return std::make_shared<X11CaptureStream>(filter, configuration);
}

QString X11ScreenSource::virtualDisplayUnavailableReason() const
{
    return X11VirtualDisplay::unavailableReason();
}

std::unique_ptr<VirtualDisplay> X11ScreenSource::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor,
                                                                      QString* reason)
{
    return X11VirtualDisplay::create(descriptor, reason);
}

int X11ScreenSource::removeStaleVirtualDisplays(const QString& name)
{
    return X11VirtualDisplay::removeAll(name);
}

} // namespace lc
