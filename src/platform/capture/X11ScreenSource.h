#pragma once

// Screens of an X11 session: displays are the XRandR monitors, windows the window manager's client
// list (_NET_CLIENT_LIST_STACKING, top first) named by _NET_WM_NAME. Each window is owned by the
// application its own identity names (the toolkit's application id, WM_CLASS, then the executable of
// its _NET_WM_PID, matched against the desktop files), so one process can own windows of two
// applications. Listing runs on a worker thread with its
// own connection; each stream has its own thread and connection too.

#include "platform/capture/DesktopFileIndex.h"
#include "platform/capture/ScreenSource.h"
#include "platform/foundation/SerialQueue.h"

#include <memory>

namespace lc {

class X11ScreenSource : public ScreenSource {
public:
    X11ScreenSource();
    ~X11ScreenSource() override;

    QString backendName() const override { return QStringLiteral("x11"); }
    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration) override;
    // Displays are read from the root window, windows from their own area of the screen (what shows
    // there, so a covered part shows what covers it); a window that is not mapped gives no picture.
    void takePictures(std::vector<CaptureDisplay> displays, std::vector<CaptureWindow> windows, QSize fit,
                      PicturesCompletion completion) override;
    QString virtualDisplayUnavailableReason() const override;
    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor,
                                                         QString* reason) override;
    int removeStaleVirtualDisplays(const QString& name) override;

    // The listing itself, on the calling thread (the worker runs this).
    std::optional<ShareableContent> readContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                                                CaptureError* error);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_; // used on queue_ only
    DesktopFileIndex desktopFiles_;          // loaded on queue_
    qint64 desktopFilesLoadedMs_ = -1;
    SerialQueue queue_;
};

} // namespace lc
