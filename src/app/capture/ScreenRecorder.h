#pragma once

// The capture object of a screen cast: resolves the display or window chosen for the cast against
// what the screen source lists, builds the content filter and stream configuration, runs the capture
// engine's stream, and hands every frame to the WebRTC video source of the cast, sending the last
// frame again while the screen is still. It also lists what may be cast (for the content chooser),
// re-applies the content when the board changes the resolution, and checks that the cast content
// still exists. Main thread, except the frame path: a captured frame goes on to the video source from
// the capture stream's own thread as soon as it is captured, and the resend runs on a serial queue of
// its own.
//
// Reports go out as notifications without object or user info: "moveFloatingBarToDisplay" when a
// capture starts, "closeCastView" when it cannot begin, fails, or its content is gone,
// "updateResolution" when a captured window changed size, "closeAllAlertview" when nothing can be
// listed. A capture that ends by itself (the desktop stopped it, the user cancelled the desktop's own
// dialog) also says why in a toast.

#include "app/capture/CaptureEngine.h"
#include "app/capture/RTCVideoCapturer.h"
#include "app/core/MirrorContent.h"
#include "platform/capture/ScreenSource.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"

#include <QSet>
#include <QSizeF>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace lc {

enum class CaptureType { display, window };

class ScreenRecorder : public std::enable_shared_from_this<ScreenRecorder> {
public:
    static constexpr const char* kMoveFloatingBarToDisplay = "moveFloatingBarToDisplay";
    static constexpr const char* kFrameQueueLabel = "com.vexa.WebRTCFrameQueue";
    static constexpr const char* kExtendedDisplayName = "Lumacaster2 Display";
    static constexpr int kContentNotFoundThreshold = 2;
    static constexpr Duration kResendInterval{500};
    static constexpr Duration kVirtualDisplayCheckInterval{2000};
    // Checks for the extended display before the cast gives up on it (about 30 s).
    static constexpr int kVirtualDisplayMaxChecks = 15;
    static constexpr quint32 kVirtualDisplayProductID = 0x1234;
    static constexpr quint32 kVirtualDisplayVendorID = 0x3456;
    static constexpr quint32 kVirtualDisplaySerialNum = 1;
    // The frame size when no display size applies (every window capture), before the scale.
    static constexpr int kFallbackWidth = 1920;
    static constexpr int kFallbackHeight = 1200;

    // The states one call of start() passes through.
    enum class StartState { idle, resolving, building, running, restarting, ended };

    static std::shared_ptr<ScreenRecorder> create(std::shared_ptr<ScreenSource> source);
    // A recorder on the session's screen source (ScreenSource::create() on first use, or the one the
    // shell set), for the casting windows and the content chooser.
    static std::shared_ptr<ScreenRecorder> make();
    static void setSessionSource(std::shared_ptr<ScreenSource> source);
    static std::shared_ptr<ScreenSource> sessionSource();
    // Removes every extended display of this program from the session's screen source, if one is set:
    // at launch (what a crashed run left) and at termination.
    static void removeExtendedDisplays();
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Begins the capture of HomeManger's current mirror content and carries it until it ends. Returns
    // at once; `ended` runs on the main thread when this capture ends, fails or cannot begin.
    void start(std::function<void()> ended = {});
    // Ends a capture and releases what it held, also a start still waiting for the content list;
    // `done` runs on the main thread after every step. onSafeToDisconnect runs once, queued.
    void stop(std::function<void()> done = {});
    // Stops of any recorder not yet run to their end (their onSafeToDisconnect not yet queued): the
    // program's end lets them finish, so that a cast still says "bye".
    static int stopsUnderWay();
    void refreshAvailableContent(std::function<void()> done = {});
    void updateCaptureStream(std::function<void()> done = {});
    void hasCapturePermission(std::function<void(bool)> answer);
    void checkContentStatus(std::function<void()> done = {});

    // The extended display, modelled on a screen of `frameSize` points and `sizeInMillimeters`: the
    // monitor is made (replacing one made before), and capture starts once the screen source lists
    // it, checked every 2 s; stop() or a new createScreen() ends the checks. When it is never listed,
    // or cannot be made, the cast is closed ("closeCastView"). False when it could not be made; given
    // `whyNot`, that gets the reason for the user and the caller ends the cast itself.
    bool createScreen(QSizeF frameSize, QSizeF sizeInMillimeters, QString* whyNot = nullptr);
    void checkScreen();
    static VirtualDisplayDescriptor virtualDisplayDescriptor(QSizeF frameSize, QSizeF sizeInMillimeters);
    bool hasVirtualDisplay() const { return display_ != nullptr; }
    const VirtualDisplay* virtualDisplay() const { return display_.get(); }
    int virtualDisplayChecks() const { return virtualChecks_; }
    bool isCheckingScreen() const { return virtualCheckPending_; }
    static QString windowDisplayName(const CaptureWindow& window);
    // The text the user reads when a capture ends by itself for `reason` (a localization key).
    static const char* endedDescriptionKey(CaptureError::Reason reason);

    // What the content chooser and the casting window set or read.
    std::shared_ptr<VideoSource> videoSource;
    std::function<void()> onSafeToDisconnect;
    std::set<quint32> ownExceptedWindowIDs;

    // Pure computations over the recorder's state.
    std::vector<CaptureWindow> filterWindows(const std::vector<CaptureWindow>& windows);
    std::vector<CaptureApplication> excludedApps() const;
    std::optional<ContentFilter> contentFilter() const;
    StreamConfiguration streamConfiguration() const;
    QSize getFrameSize() const;

    // Asks the running capture for a new filter, as the allow-list enforcement does when an
    // application must newly be kept out: the engine's stream stops and start() starts a new one.
    void requestFilterRestart(std::function<void()> done = {});
    // While a display capture runs with the allow list on: lists the content again and pushes the new
    // filter, or restarts the stream when an application must newly be left out (`done` gets true).
    // With the list off it pushes the filter without exclusions. Runs every 2 s and on
    // "allowListSettingChanged" from the start of a capture until stop().
    void refreshAllowListFilter(std::function<void(bool)> done = {});
    bool isMonitoringAllowList() const { return allowListMonitoring_; }
    static constexpr Duration kAllowListSafetyInterval{2000};

    bool isRunning() const { return isRunning_; }
    bool isCapturing() const { return isCapturing_; }
    bool isStarting() const { return startState_ == StartState::resolving; }
    StartState startState() const { return startState_; }
    CaptureType captureType() const { return captureType_; }
    const std::optional<CaptureDisplay>& selectedDisplay() const { return selectedDisplay_; }
    const std::optional<CaptureWindow>& selectedWindow() const { return selectedWindow_; }
    const std::vector<CaptureDisplay>& availableDisplays() const { return availableDisplays_; }
    const std::vector<CaptureWindow>& availableWindows() const { return availableWindows_; }
    const std::vector<CaptureApplication>& availableApps() const { return availableApps_; }
    bool windowsAvailable() const { return windowsAvailable_; }
    const std::vector<CaptureWindow>& ownAppWindows() const { return ownAppWindows_; }
    bool hasVideoCapturer() const { return videoCapturer_ != nullptr; }
    bool hasResendTimer() const { return resendTimer_.isActive(); }
    int contentNotFoundCount() const { return contentNotFoundCount_; }
    // Read by the frame path on the capture stream's thread.
    std::atomic<bool> outputSuspended{false};
    bool pendingFilterRestart = false;
    std::set<QString> lastExcludedBundleIDs;
    // The output format the video source was adapted to at the last start or update.
    std::optional<QSize> adaptedOutputSize() const { return adaptedOutputSize_; }
    CaptureEngine& captureEngine() { return captureEngine_; }
    const std::shared_ptr<ScreenSource>& source() const { return source_; }

    // The frame path's clock (nanoseconds, monotonic); tests set their own before the first frame.
    void setFrameClock(std::function<qint64()> nowNs);
    // Runs `work` on the frame queue after everything queued there before (tests).
    void syncFrameQueue(const std::function<void()>& work = {}) { webrtcFrameQueue_.sync(work ? work : [] {}); }

    // Hands a sample on at once, on the caller's thread (the capture stream's, when the capture runs),
    // and resends from the resend timer; public so that the frame path can be driven directly.
    void displayFrame(const CaptureSample& sample);
    void resendLastFrame();

private:
    explicit ScreenRecorder(std::shared_ptr<ScreenSource> source);
    static std::shared_ptr<ScreenSource> sessionSourceIfSet();

    // start(), split at its waits.
    void resolveContent(quint64 generation, const ShareableContent& content);
    void buildAndRun(quint64 generation);
    void runCaptureLoop(quint64 generation, StreamConfiguration configuration, ContentFilter filter);
    void takeNext(quint64 generation, std::shared_ptr<SampleStream> samples);
    void streamEnded(quint64 generation, const std::optional<CaptureError>& error);
    void endStart();
    void setStartState(StartState state);

    void startAllowListMonitoring();
    void stopAllowListMonitoring();

    // The frame path, with the gate's lock held.
    bool takeStreamSample(quint64 generation, const CaptureSample& sample);
    void deliverFrame(const CaptureSample& sample);
    // On webrtcFrameQueue_.
    void resendCheck();

    void applyContent(const ShareableContent& content);
    void adaptOutputFormat(QSize size, int fps);

    std::shared_ptr<ScreenSource> source_;
    CaptureEngine captureEngine_;
    bool isRunning_ = false;
    std::atomic<bool> isCapturing_{false};
    StartState startState_ = StartState::idle;
    std::atomic<quint64> generation_{0}; // a stop makes every pending wait of an earlier start moot
    std::function<void()> startEnded_;
    CaptureType captureType_ = CaptureType::display;
    std::optional<CaptureDisplay> selectedDisplay_;
    std::optional<CaptureWindow> selectedWindow_;
    std::vector<CaptureApplication> availableApps_;
    std::vector<CaptureDisplay> availableDisplays_;
    std::vector<CaptureWindow> availableWindows_;
    std::vector<CaptureWindow> allWindows_; // as listed, the program's own among them
    qint64 allWindowsListedAtNs_ = 0;
    bool windowsAvailable_ = true;
    std::vector<CaptureWindow> ownAppWindows_;
    std::shared_ptr<RTCVideoCapturer> videoCapturer_;
    std::optional<QSize> adaptedOutputSize_;
    Timer resendTimer_;
    int contentNotFoundCount_ = 0;
    std::unique_ptr<VirtualDisplay> display_;
    Timer virtualCheckTimer_;
    quint64 virtualCheckToken_ = 0; // a new display or a stop ends the checks of an earlier one
    int virtualChecks_ = 0;
    bool virtualCheckPending_ = false;
    void endVirtualDisplay();
    bool allowListMonitoring_ = false;
    Timer allowListSafetyTimer_;

    // Frame path: frames from the capture stream's thread, resends from webrtcFrameQueue_, both under
    // the gate's lock, which also guards the fields below. The stream holds the gate, never the
    // recorder: the destructor closes it, so a frame never reaches a recorder that is gone, and the
    // last owner of a recorder is never the capture thread (whose stream would then join itself).
    struct FrameGate {
        std::mutex mutex;
        ScreenRecorder* recorder = nullptr;
    };
    SerialQueue webrtcFrameQueue_;
    std::shared_ptr<FrameGate> frameGate_;
    std::shared_ptr<RTCVideoCapturer> frameCapturer_;
    std::function<qint64()> frameClock_;
    std::optional<CaptureSample> lastSampleBuffer_;
    bool needToSendlastSample_ = false;
    qint64 lastSentTimeNs_ = 0;
    qint64 lastTimeStampNs_ = 0;
};

} // namespace lc
