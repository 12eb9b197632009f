#include "platform/x11/DesktopCompositing.h"

#include "platform/foundation/Log.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <string>

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"
#include <X11/extensions/Xfixes.h>

namespace lc {

struct DesktopCompositing::Watch {
    Display* display = nullptr;
    int fixesEvent = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Watch()
    {
        notifier.reset();
        x11::closeDisplay(display);
    }
};

DesktopCompositing& DesktopCompositing::shared()
{
    // Lives until the process ends, like the connection it watches.
    static auto* instance = new DesktopCompositing;
    return *instance;
}

DesktopCompositing::DesktopCompositing()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto watch = std::make_unique<Watch>();
    watch->display = x11::openDisplay();
    Display* dpy = watch->display;
    int fixesError = 0;
    if (!dpy || !XFixesQueryExtension(dpy, &watch->fixesEvent, &fixesError)) {
        LC_LOG_WARN("[DesktopCompositing] cannot watch the X server for a compositing manager");
        // Assumed absent: an overlay then shows only what it draws, which is right either way.
        active_ = dpy ? x11::compositingManagerRunning(dpy) : false;
        return;
    }
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
    XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), x11::atom(dpy, selection.c_str()),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    active_ = x11::compositingManagerRunning(dpy);
    XFlush(dpy);
    watch->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
    connect(watch->notifier.get(), &QSocketNotifier::activated, this, [this] { readOwner(); });
    watch_ = std::move(watch);
    LC_LOG_INFO("[DesktopCompositing] {} compositing manager", active_ ? "a" : "no");
}

DesktopCompositing::~DesktopCompositing() = default;

bool DesktopCompositing::isActive() const
{
    return override_.value_or(active_);
}

void DesktopCompositing::overrideForTesting(std::optional<bool> active)
{
    const bool before = isActive();
    override_ = active;
    if (isActive() != before)
        emit activeChanged(isActive());
}

void DesktopCompositing::readOwner()
{
    Display* dpy = watch_->display;
    bool selectionChanged = false;
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        selectionChanged = selectionChanged || event.type == watch_->fixesEvent + XFixesSelectionNotify;
    }
    if (x11::serverLost(dpy)) {
        // The session is over; nothing more will change.
        watch_->notifier->setEnabled(false);
        return;
    }
    if (!selectionChanged)
        return;
    const bool running = x11::compositingManagerRunning(dpy);
    if (running == active_)
        return;
    const bool before = isActive();
    active_ = running;
    LC_LOG_INFO("[DesktopCompositing] the compositing manager {}", running ? "started" : "ended");
    if (isActive() != before)
        emit activeChanged(isActive());
}

} // namespace lc
