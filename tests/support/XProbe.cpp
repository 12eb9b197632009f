#include "XProbe.h"

#include "TestUtil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lc::test {

struct XProbe::State {
    QByteArray displayName;
    Display* display = nullptr;
    Window window = 0;
    QStringList events;
};

namespace {

QString modifierText(unsigned state)
{
    QString text;
    if (state & ShiftMask)
        text += QStringLiteral(" shift");
    if (state & LockMask)
        text += QStringLiteral(" lock");
    if (state & ControlMask)
        text += QStringLiteral(" control");
    if (state & Mod1Mask)
        text += QStringLiteral(" alt");
    return text;
}

} // namespace

XProbe::XProbe(const QString& display) : state_(std::make_unique<State>())
{
    state_->displayName = display.toLatin1();
}

XProbe::~XProbe()
{
    if (state_->display)
        XCloseDisplay(state_->display);
}

bool XProbe::open()
{
    state_->display = XOpenDisplay(state_->displayName.constData());
    Display* display = state_->display;
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    // No window manager runs here: the window places itself and takes no decoration.
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
                            | StructureNotifyMask;
    state_->window = XCreateWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                                   DisplayHeight(display, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, state_->window);
    XFlush(display);
    const bool mapped = waitUntil([&] {
        XEvent event;
        return XCheckTypedWindowEvent(display, state_->window, MapNotify, &event) == True;
    });
    if (!mapped)
        return false;
    XSetInputFocus(display, state_->window, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
}

void XProbe::poll()
{
    Display* display = state_->display;
    if (!display)
        return;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case KeyPress:
        case KeyRelease: {
            char text[32];
            KeySym symbol = NoSymbol;
            XLookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
            const char* name = XKeysymToString(symbol);
            state_->events.append(QStringLiteral("%1 %2%3")
                                      .arg(event.type == KeyPress ? "press" : "release",
                                           name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(symbol, 0, 16),
                                           modifierText(event.xkey.state)));
            break;
        }
        case ButtonPress:
        case ButtonRelease:
            state_->events.append(QStringLiteral("button %1 %2 %3,%4")
                                      .arg(event.xbutton.button)
                                      .arg(event.type == ButtonPress ? "down" : "up")
                                      .arg(event.xbutton.x_root)
                                      .arg(event.xbutton.y_root));
            break;
        case MotionNotify:
            state_->events.append(QStringLiteral("motion %1,%2%3")
                                      .arg(event.xmotion.x_root)
                                      .arg(event.xmotion.y_root)
                                      .arg(event.xmotion.state & Button1Mask ? " button1" : ""));
            break;
        default:
            break;
        }
    }
}

QStringList XProbe::events()
{
    poll();
    return state_->events;
}

QStringList XProbe::clicksAndKeys()
{
    QStringList found;
    for (const QString& event : events())
        if (!event.startsWith(QStringLiteral("motion")))
            found.append(event);
    return found;
}

bool XProbe::waitForClicksAndKeys(int count, int timeoutMs)
{
    return waitUntil([&] { return clicksAndKeys().size() >= count; }, timeoutMs);
}

void XProbe::clear()
{
    poll();
    state_->events.clear();
}

QPoint XProbe::pointer()
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(state_->display, DefaultRootWindow(state_->display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return {rootX, rootY};
}

} // namespace lc::test
