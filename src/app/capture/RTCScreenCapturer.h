#pragma once

// The WebRTC screen capturer of the capture-session casting window: captures one display (the screen
// the casting window lies on, or the extended display) and hands every frame to the cast's video
// source. It keeps the frames near or below 1080 lines (relative to the board's capture scale) by
// lowering its own scale and restarting, and re-applies the board's capture settings. It carries no
// sound. Main thread, except the frame path, which runs on the capture stream's thread.
//
// Notifications (no object, no user info): "disableExtebdDisplay" for every frame while the owner has
// not marked the extended display ready, "moveToExtendDisplay" once the extended display is captured.

#include "app/capture/RTCVideoCapturer.h"
#include "app/capture/ScreenCaptureSession.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QScreen>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace lc {

class RTCScreenCapturer : public std::enable_shared_from_this<RTCScreenCapturer> {
public:
    static constexpr const char* kMoveToExtendDisplay = "moveToExtendDisplay";
    static constexpr const char* kDisableExtebdDisplay = "disableExtebdDisplay";
    static constexpr int kMaximumFrameHeight = 1080;

    // On the session's screen source unless a source is given.
    static std::shared_ptr<RTCScreenCapturer> create(std::shared_ptr<VideoSource> videoSource,
                                                     std::shared_ptr<ScreenSource> source = {});
    ~RTCScreenCapturer();

    // The capturer's own scale after a frame of `height` lines at `captureScale`, starting from
    // `scaleFactor`. Frames within two lines (at the capture scale) of 1080 count as 1080: the frame
    // size is rounded to whole even pixels, and a scale that lands just under the limit must not bounce
    // back to 1.0 and restart for ever.
    static double nextScaleFactor(double scaleFactor, int height, double captureScale);

    // The extended display modelled on `screen`; capture starts once the source lists it. False, with
    // `whyNot`, when this desktop cannot make one.
    bool createVirtualDisplay(QScreen* screen, QString* whyNot = nullptr);
    void startScreenCapture();
    void stopScreenCapture();
    // The captured display changed its mode: a running capture starts over on the display as it is
    // now (the board is told its size by the caller).
    void followDisplayChange();
    // "updateResolution": the stream takes the board's rate and this capturer's scale.
    void updateResolution();

    // Set by the owner.
    std::atomic<bool> isExtendDisplayReady{false};
    bool isExtendDisplayEnable = false;
    QPointer<QScreen> castScreen;
    // Tells the board the size of the screen captured (SocketManager::sendClientResolution).
    std::function<void(double width, double height)> reportResolution;

    bool isCapturing() const { return isCapturing_; }
    double screenScaleFactor() const;
    int frameHeight() const;
    bool hasVirtualDisplay() const { return session_->hasVirtualDisplay(); }
    const std::shared_ptr<ScreenCaptureSession>& session() const { return session_; }
    const std::shared_ptr<VideoSource>& videoSource() const { return videoSource_; }

    // The frame path (the stream's thread); public so that tests can drive it.
    void captureOutput(const CaptureSample& sample);

private:
    explicit RTCScreenCapturer(std::shared_ptr<VideoSource> videoSource);
    StreamConfiguration configuration(const CaptureDisplay& display) const;
    void startCapture(bool reportsResolution);

    std::shared_ptr<VideoSource> videoSource_;
    std::shared_ptr<RTCVideoCapturer> videoCapturer_;
    std::shared_ptr<ScreenCaptureSession> session_;
    std::atomic<bool> isCapturing_{false};
    mutable std::mutex mutex_; // what the frame path and the main thread share: the capturer and the two below
    double screenScaleFactor_ = 1.0;
    int frameHeight_ = 0;
    Observations observations_;
};

} // namespace lc
