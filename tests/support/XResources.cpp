#include "XResources.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace lc::test {

std::optional<int> xResourcesOfProcess(const QString& display, qint64 pid)
{
    Display* dpy = XOpenDisplay(display.toUtf8().constData());
    if (!dpy)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    std::optional<int> total;
    XResClientIdSpec every {None, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryExtension(dpy, &eventBase, &errorBase) && XResQueryClientIds(dpy, 1, &every, &count, &ids) == Success) {
        total = 0;
        for (long i = 0; i < count; ++i) {
            if (XResGetClientPid(&ids[i]) != pid)
                continue;
            int types = 0;
            XResType* resources = nullptr;
            // Unlike the query of the ids, this one answers non-zero on success.
            if (!XResQueryClientResources(dpy, ids[i].spec.client, &types, &resources))
                continue;
            for (int t = 0; t < types; ++t)
                *total += static_cast<int>(resources[t].count);
            XFree(resources);
        }
        XResClientIdsDestroy(count, ids);
    }
    XCloseDisplay(dpy);
    return total;
}

} // namespace lc::test
