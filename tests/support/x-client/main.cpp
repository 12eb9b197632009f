// A plain X client for capture tests: opens the windows its arguments describe, each filled with one
// colour, and keeps them open until it is ended. Each argument describes one window as
// key=value pairs separated by ';':
//   name=<n>;class=<WM_CLASS class>;instance=<WM_CLASS instance>;color=<rrggbb>;rect=<x>,<y>,<w>,<h>
//   and optionally: override (override-redirect), transient=<name of an earlier window>,
//   type=dock|desktop (_NET_WM_WINDOW_TYPE), flip=<ms> (raised and lowered in turn every ms),
//   record (prints the pointer events the window gets), shape=<x>,<y>,<w>,<h> (the window shows only
//   that rectangle of itself: its bounding shape).
// Prints "ready" and the window ids ("<name>=0x...") once every window is mapped, then for each
// recorded window one line per pointer event: "<press|release|motion> <name> <root x> <root y>".

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Spec {
    std::string name;
    std::string windowClass = "LcTestClient";
    std::string instance = "lctestclient";
    unsigned long color = 0xffffff;
    int x = 0, y = 0, width = 100, height = 100;
    bool overrideRedirect = false;
    std::string transientFor;
    std::string type;
    int flipMs = 0;
    bool record = false;
    int shape[4] = {0, 0, 0, 0};
    bool shaped = false;
};

Spec parse(const std::string& text)
{
    Spec spec;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        if (key == "name")
            spec.name = value;
        else if (key == "class")
            spec.windowClass = value;
        else if (key == "instance")
            spec.instance = value;
        else if (key == "color")
            spec.color = std::strtoul(value.c_str(), nullptr, 16);
        else if (key == "rect")
            std::sscanf(value.c_str(), "%d,%d,%d,%d", &spec.x, &spec.y, &spec.width, &spec.height);
        else if (key == "override")
            spec.overrideRedirect = true;
        else if (key == "transient")
            spec.transientFor = value;
        else if (key == "type")
            spec.type = value;
        else if (key == "flip")
            spec.flipMs = std::atoi(value.c_str());
        else if (key == "record")
            spec.record = true;
        else if (key == "shape")
            spec.shaped = std::sscanf(value.c_str(), "%d,%d,%d,%d", &spec.shape[0], &spec.shape[1], &spec.shape[2],
                                      &spec.shape[3]) == 4;
    }
    return spec;
}

// Reports a pointer event of a recorded window on standard output.
void report(const XEvent& event, const std::map<Window, std::string>& recorded)
{
    const char* kind = nullptr;
    int x = 0;
    int y = 0;
    Window w = None;
    if (event.type == ButtonPress || event.type == ButtonRelease) {
        kind = event.type == ButtonPress ? "press" : "release";
        x = event.xbutton.x_root;
        y = event.xbutton.y_root;
        w = event.xbutton.window;
    } else if (event.type == MotionNotify) {
        kind = "motion";
        x = event.xmotion.x_root;
        y = event.xmotion.y_root;
        w = event.xmotion.window;
    }
    const auto found = recorded.find(w);
    if (!kind || found == recorded.end())
        return;
    std::printf("%s %s %d %d\n", kind, found->second.c_str(), x, y);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    const long pid = getpid();
    std::map<std::string, Window> byName;
    std::map<Window, std::string> recorded;
    std::vector<std::pair<Spec, Window>> windows;
    for (int i = 1; i < argc; ++i) {
        const Spec spec = parse(argv[i]);
        XSetWindowAttributes attributes {};
        attributes.background_pixel = spec.color;
        attributes.override_redirect = spec.overrideRedirect ? True : False;
        attributes.event_mask = StructureNotifyMask;
        if (spec.record)
            attributes.event_mask |= ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        const Window w = XCreateWindow(dpy, root, spec.x, spec.y, static_cast<unsigned>(spec.width),
                                       static_cast<unsigned>(spec.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
        XStoreName(dpy, w, spec.name.c_str());
        XClassHint hint {};
        hint.res_name = const_cast<char*>(spec.instance.c_str());
        hint.res_class = const_cast<char*>(spec.windowClass.c_str());
        XSetClassHint(dpy, w, &hint);
        XSizeHints size {};
        size.flags = USPosition | USSize | PPosition | PSize;
        size.x = spec.x;
        size.y = spec.y;
        size.width = spec.width;
        size.height = spec.height;
        XSetWMNormalHints(dpy, w, &size);
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        if (!spec.transientFor.empty() && byName.count(spec.transientFor))
            XSetTransientForHint(dpy, w, byName[spec.transientFor]);
        if (!spec.type.empty()) {
            const std::string typeName = spec.type == "dock" ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_DESKTOP";
            const Atom type = XInternAtom(dpy, typeName.c_str(), False);
            XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&type), 1);
        }
        if (spec.shaped) {
            XRectangle shown{static_cast<short>(spec.shape[0]), static_cast<short>(spec.shape[1]),
                             static_cast<unsigned short>(spec.shape[2]), static_cast<unsigned short>(spec.shape[3])};
            XShapeCombineRectangles(dpy, w, ShapeBounding, 0, 0, &shown, 1, ShapeSet, Unsorted);
        }
        XMapWindow(dpy, w);
        byName[spec.name] = w;
        if (spec.record)
            recorded[w] = spec.name;
        windows.emplace_back(spec, w);
    }
    std::set<Window> unmapped;
    for (const auto& entry : windows)
        unmapped.insert(entry.second);
    while (!unmapped.empty()) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == MapNotify)
            unmapped.erase(event.xmap.window);
        report(event, recorded);
    }
    XSync(dpy, False);
    std::printf("ready");
    for (const auto& [spec, w] : windows)
        std::printf(" %s=0x%lx", spec.name.c_str(), w);
    std::printf("\n");
    std::fflush(stdout);

    int flipMs = 0;
    for (const auto& entry : windows)
        if (entry.first.flipMs > 0)
            flipMs = entry.first.flipMs;
    bool raised = false;
    while (true) {
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            report(event, recorded);
        }
        if (flipMs <= 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            report(event, recorded);
            continue;
        }
        raised = !raised;
        for (const auto& [spec, w] : windows)
            if (spec.flipMs > 0)
                raised ? XRaiseWindow(dpy, w) : XLowerWindow(dpy, w);
        XFlush(dpy);
        std::this_thread::sleep_for(std::chrono::milliseconds(flipMs));
    }
}
