#pragma once

// What a screen source offers and what a capture stream is asked for: displays, windows and the
// applications that own them, the content filter, the stream configuration, and the samples a stream
// produces. Plain values; nothing here depends on the back end behind them.

#include "platform/media/PixelBuffer.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace lc {

struct CaptureError {
    // What ended a capture, where the user is to hear of it in words.
    enum class Reason {
        failed,          // see the description
        cancelledByUser, // in the desktop's own dialog
        refusedByDesktop,
        endedByDesktop,  // mid-capture: the desktop stopped sharing
    };
    int code = 0;
    QString description;
    Reason reason = Reason::failed;
};

// One monitor. `displayID` is stable while the session lasts (an X11 monitor's name atom, a portal
// stream's node); `frame` is in pixels of the desktop.
struct CaptureDisplay {
    quint32 displayID = 0;
    QString name;
    QRect frame;
    double pointPixelScale = 1.0;
    bool operator==(const CaptureDisplay&) const = default;
};

// A running program. `bundleIdentifier` is its desktop-file id ("org.example.Editor.desktop"), or,
// when no desktop file names it, its window class. One process that shows windows of two programs
// (as office suites do) is listed as two applications with the same process id.
struct CaptureApplication {
    QString bundleIdentifier;
    QString applicationName;
    qint64 processID = 0;
    bool operator==(const CaptureApplication&) const = default;
};

struct CaptureWindow {
    quint32 windowID = 0;
    QString title;
    std::optional<CaptureApplication> owningApplication;
    QRect frame;
    bool isOnScreen = true;
    // Part of the desktop itself: its background or a dock or panel (by the window type it declares).
    // The allow list never hides these.
    bool isDesktopComponent = false;
    bool operator==(const CaptureWindow&) const = default;
};

struct ShareableContent {
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureWindow> windows;
    std::vector<CaptureApplication> applications;
    // False where the desktop cannot list windows (a Wayland session through the portal): `windows`
    // is then empty because nothing can be known, not because nothing is open.
    bool windowsAvailable = true;
    // When the windows were listed (`captureClockNowNs`, taken before the listing began). A window made
    // after it may carry the number of a listed window that has gone since, so the list cannot vouch for it.
    qint64 windowsListedAtNs = 0;
};

// What one stream captures: one window on its own, or a display with some applications left out
// (their windows blanked) except for some of their windows.
class ContentFilter {
public:
    enum class Kind { display, window };

    static ContentFilter forWindow(const CaptureWindow& window);
    static ContentFilter forDisplay(const CaptureDisplay& display, std::vector<CaptureApplication> excludingApplications,
                                    std::vector<CaptureWindow> exceptingWindows);

    Kind kind() const { return kind_; }
    const CaptureDisplay& display() const { return display_; }
    const CaptureWindow& window() const { return window_; }
    const std::vector<CaptureApplication>& excludedApplications() const { return excluded_; }
    const std::vector<CaptureWindow>& exceptingWindows() const { return excepting_; }
    // Where applications are left out, the windows known to be shown: a display stream blanks every
    // other window it finds, also one that opened after the filter was made, until a new filter
    // names it. None: no window is blanked.
    const std::optional<std::set<quint32>>& shownWindowIDs() const { return shown_; }
    void setShownWindowIDs(std::set<quint32> ids, qint64 listedAtNs)
    {
        shown_ = std::move(ids);
        shownListedAtNs_ = listedAtNs;
    }
    // When the windows named shown were listed: a window made after it is not vouched for by the list,
    // even where its number is one of them (the X server hands out numbers of windows that have gone).
    qint64 shownListedAtNs() const { return shownListedAtNs_; }
    // The captured area in points, and how many pixels make a point.
    QRectF contentRect() const;
    double pointPixelScale() const;

private:
    Kind kind_ = Kind::display;
    CaptureDisplay display_;
    CaptureWindow window_;
    std::vector<CaptureApplication> excluded_;
    std::vector<CaptureWindow> excepting_;
    std::optional<std::set<quint32>> shown_;
    qint64 shownListedAtNs_ = 0;
};

enum class CaptureResolution { automatic, best, nominal };

struct StreamConfiguration {
    bool capturesAudio = false;
    bool excludesCurrentProcessAudio = false;
    PixelFormat pixelFormat = PixelFormat::NV12;
    // 0: the content's own size.
    int width = 0;
    int height = 0;
    CaptureResolution captureResolution = CaptureResolution::automatic;
    bool preservesAspectRatio = true;
    bool scalesToFit = false;
    // The shortest time between two frames, as 1/minimumFrameIntervalRate s; 0: as fast as the
    // content changes.
    int minimumFrameIntervalRate = 0;
    int queueDepth = 3;
    bool operator==(const StreamConfiguration&) const = default;
};

enum class CaptureOutputType { screen, audio };

// Whether a sample carries a new picture. Idle samples (nothing changed) carry none.
enum class FrameStatus { complete, idle, blank, started, stopped };

// One screen sample as a stream delivers it. Back ends deliver complete, valid, ready samples; the
// other states exist so that consumers can be tested against them.
struct CaptureSample {
    PixelBuffer imageBuffer; // invalid: the sample has no picture
    qint64 presentationTimeNs = 0; // monotonic clock
    int numSamples = 1;
    bool isValid = true;
    bool dataIsReady = true;
    FrameStatus status = FrameStatus::complete;
    bool hasImageBuffer() const { return imageBuffer.isValid(); }
};

// Nanoseconds of the monotonic clock the streams stamp their samples with.
qint64 captureClockNowNs();

} // namespace lc
