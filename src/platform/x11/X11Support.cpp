// Qt's headers before Xlib's, whose macros (Bool, Status) clash with them.
#include <QGuiApplication>

#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>

#include <mutex>
#include <set>
#include <string>

namespace lc::x11 {
namespace {

thread_local ErrorTrap* currentTrap = nullptr;
XErrorHandler previousHandler = nullptr;
std::once_flag installOnce;

int handleError(Display* display, XErrorEvent* event)
{
    if (currentTrap) {
        currentTrap->record(*event);
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

// Whether the server has answered or processed every request this connection queued. Errors come back
// in the order of the requests, so by then each of theirs has reached the handler, and a sync would only
// add a round trip (after XShmGetImage or any other request with a reply, that is the common case).
bool everyRequestAnswered(Display* display)
{
    return LastKnownRequestProcessed(display) + 1 == NextRequest(display);
}

void syncUnlessAnswered(Display* display)
{
    if (!everyRequestAnswered(display))
        XSync(display, False);
}

} // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display), previous_(currentTrap)
{
    std::call_once(installOnce, [] { previousHandler = XSetErrorHandler(handleError); });
    currentTrap = this;
}

ErrorTrap::~ErrorTrap()
{
    syncUnlessAnswered(display_);
    currentTrap = previous_;
}

int ErrorTrap::sync()
{
    syncUnlessAnswered(display_);
    return first_.error_code;
}

void ErrorTrap::record(const XErrorEvent& event)
{
    if (first_.error_code == 0)
        first_ = event;
}

std::unique_lock<std::recursive_mutex> lockConnections()
{
    static auto* lock = new std::recursive_mutex; // outlives the threads that may still close at exit
    return std::unique_lock(*lock);
}

namespace {

std::mutex lostMutex;
std::set<Display*>& lostDisplays()
{
    static auto* lost = new std::set<Display*>; // outlives the threads that may still close at exit
    return *lost;
}

// Xlib's default ends the process from whichever thread met the loss, while the other threads go on:
// here the call that met it fails, and the connection is marked lost.
void keepRunning(Display* display, void*)
{
    std::lock_guard lock(lostMutex);
    lostDisplays().insert(display);
}

// The process-wide part: Xlib's own (and the toolkit's, which calls it) ends the process before the
// connection's exit handler is asked.
int reportLoss(Display*)
{
    return 0;
}

} // namespace

void surviveServerLoss(Display* display)
{
    if (!display)
        return;
    static std::once_flag once;
    std::call_once(once, [] { XSetIOErrorHandler(reportLoss); });
    XSetIOErrorExitHandler(display, keepRunning, nullptr);
}

bool serverLost(Display* display)
{
    std::lock_guard lock(lostMutex);
    return lostDisplays().count(display) > 0;
}

Display* toolkitDisplay()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    static bool guarded = false;
    if (display && !guarded) {
        guarded = true;
        surviveServerLoss(display);
    }
    return display;
}

Display* openDisplay()
{
    const auto lock = lockConnections();
    Display* display = XOpenDisplay(nullptr);
    surviveServerLoss(display);
    return display;
}

bool compositingManagerRunning(Display* display)
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, atom(display, name.c_str())) != None;
}

void closeDisplay(Display* display)
{
    if (!display)
        return;
    const auto lock = lockConnections();
    XCloseDisplay(display);
    std::lock_guard lost(lostMutex);
    lostDisplays().erase(display);
}

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

namespace {

// The raw items of a property of 32-bit format (returned by Xlib as longs).
std::vector<unsigned long> longItems(Display* display, Window window, const char* property, Atom type)
{
    std::vector<unsigned long> result;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom(display, property), 0, 1 << 16, False, type, &actualType, &format,
                           &count, &after, &data) == Success && data) {
        if (format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            result.assign(items, items + count);
        }
        XFree(data);
    }
    return result;
}

} // namespace

std::vector<unsigned long> cardinals(Display* display, Window window, const char* property, Atom type)
{
    return longItems(display, window, property, type);
}

std::vector<Window> windows(Display* display, Window window, const char* property)
{
    const auto items = longItems(display, window, property, XA_WINDOW);
    return {items.begin(), items.end()};
}

std::optional<QString> utf8Property(Display* display, Window window, const char* property)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<QString> result;
    if (XGetWindowProperty(display, window, atom(display, property), 0, 1 << 16, False, atom(display, "UTF8_STRING"),
                           &actualType, &format, &count, &after, &data) == Success && data) {
        if (format == 8)
            result = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        XFree(data);
    }
    return result;
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* property)
{
    const auto items = longItems(display, window, property, XA_CARDINAL);
    if (items.empty())
        return std::nullopt;
    return items.front();
}

} // namespace lc::x11
