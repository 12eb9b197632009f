#pragma once

// One display captured through the screen source, as the capture-session casting path uses it: a
// display chosen by name (the screen of the casting window, or the extended display), a stream at a
// given size and rate whose frames go to a handler on the stream's thread, reconfigured in place, and
// the extended display made and waited for until the source lists it. Main thread, except the frame
// handler. RTCScreenCapturer (WebRTC) and LCScreenCapture (raw H.264 over TCP) are built on it.

#include "platform/capture/ScreenSource.h"
#include "platform/foundation/Clock.h"

#include <QScreen>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class ScreenCaptureSession : public std::enable_shared_from_this<ScreenCaptureSession> {
public:
    using FrameHandler = std::function<void(const CaptureSample& sample)>;
    using Started = std::function<void(std::optional<CaptureDisplay> display)>;
    // The stream's size and rate for the display chosen.
    using Configure = std::function<StreamConfiguration(const CaptureDisplay& display)>;

    static constexpr const char* kExtendedDisplayName = "Lumacaster2 Display";
    static constexpr Duration kVirtualDisplayCheckInterval{2000};

    // Which display to capture: the extended display, or the one named `screenName` (the first one the
    // source lists when no display has that name, as a capture of the main display).
    struct DisplayChoice {
        bool extended = false;
        QString screenName;
    };

    static std::shared_ptr<ScreenCaptureSession> create(std::shared_ptr<ScreenSource> source, FrameHandler onFrame);
    ~ScreenCaptureSession();
    ScreenCaptureSession(const ScreenCaptureSession&) = delete;
    ScreenCaptureSession& operator=(const ScreenCaptureSession&) = delete;

    // Ends a running stream and starts a new one on the chosen display; `started` runs on the main
    // thread with the display captured, or none when it is not listed (nothing runs then).
    void start(DisplayChoice choice, Configure configure, Started started = {});
    // The running stream takes a new size and rate.
    void update(const StreamConfiguration& configuration);
    // No frame reaches the handler once this returns.
    void stop();
    bool isRunning() const { return stream_ != nullptr; }
    const std::optional<CaptureDisplay>& display() const { return display_; }
    const StreamConfiguration& configuration() const { return configuration_; }

    // The extended display modelled on `screen` (its size in points and its physical size), then
    // checkScreen(listed). False, with `whyNot`, when it cannot be made.
    bool createVirtualDisplay(QScreen* screen, QString* whyNot, std::function<void()> listed);
    // Asks the source every 2 s until it lists the extended display, then runs `listed` (main thread).
    void checkScreen(std::function<void()> listed);
    void releaseVirtualDisplay();
    bool hasVirtualDisplay() const { return virtualDisplay_ != nullptr; }
    int virtualDisplayChecks() const { return checks_; }

    const std::shared_ptr<ScreenSource>& source() const { return source_; }

private:
    class Output;
    ScreenCaptureSession(std::shared_ptr<ScreenSource> source, FrameHandler onFrame);
    void run(quint64 generation, const CaptureDisplay& display, const StreamConfiguration& configuration);

    std::shared_ptr<ScreenSource> source_;
    FrameHandler onFrame_;
    std::shared_ptr<Output> output_; // of the running stream
    std::shared_ptr<CaptureStream> stream_;
    std::optional<CaptureDisplay> display_;
    StreamConfiguration configuration_;
    quint64 generation_ = 0; // a stop or a new start makes an earlier start's wait moot
    std::unique_ptr<VirtualDisplay> virtualDisplay_;
    Timer checkTimer_;
    quint64 checkToken_ = 0;
    int checks_ = 0;
};

} // namespace lc
