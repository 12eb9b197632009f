#pragma once

// Feeds a camera into a WebRTC cast: opens the chosen camera (HomeManger's selectedCameraName, else the
// first camera offered, which then becomes the choice; never this program's own virtual camera), hands
// every picture to the cast's video source and to the window's preview, keeps HomeManger's camera list,
// follows the capture settings ("updateResolution": the source's largest picture and its rate) and
// serves still requests. Start, stop and the requests run on the main
// thread; pictures arrive on the camera's streaming thread.
//
// Notifications: "updateCameraList" (no user info) once per start that found a camera; "imageSaved"
// after each still (CameraStill).

#include "app/capture/CameraList.h"
#include "app/capture/CameraStill.h"
#include "app/capture/RTCVideoCapturer.h"
#include "platform/capture/CameraStream.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace lc {

class RTCCameraCapturer : public std::enable_shared_from_this<RTCCameraCapturer> {
public:
    static constexpr const char* kUpdateCameraList = CameraListing::kUpdateCameraList;
    static constexpr const char* kUpdateResolution = "updateResolution";
    // The largest picture of the cast at capture scale 1.
    static constexpr int kCameraOutputWidth = 1920;
    static constexpr int kCameraOutputHeight = 1080;

    static std::shared_ptr<RTCCameraCapturer> create(std::shared_ptr<VideoSource> videoSource);
    ~RTCCameraCapturer();

    void startCameraCapture();
    // Releases the camera; the capturer can start again.
    void stopCameraCapture();
    void requestScreenCapture() { still_.request(CameraStill::Kind::screen); }
    void requestPreviewCapture() { still_.request(CameraStill::Kind::preview); }
    // "updateResolution": the source hands on pictures of at most 1920 x 1080 times the capture scale at
    // the capture rate, and the camera starts again.
    void updateResolution();

    // Every picture, after the video source (the window's preview). Set before the start.
    std::function<void(const PixelBuffer&)> previewOutput;

    bool isCapturing() const { return isCapturing_; }
    // The camera open now (its id), empty when none.
    QString capturedCameraId() const;
    const std::shared_ptr<VideoSource>& videoSource() const { return videoSource_; }
    bool isPreviewCapture() const { return !still_.isRequested(CameraStill::Kind::preview); }

private:
    explicit RTCCameraCapturer(std::shared_ptr<VideoSource> videoSource);
    bool openCamera(const QString& id);
    void captureOutput(const PixelBuffer& frame);

    std::shared_ptr<VideoSource> videoSource_;
    const std::shared_ptr<RTCVideoCapturer> videoCapturer_;
    CameraStream stream_;
    CameraStill still_;
    std::atomic<bool> isCapturing_{false};
    mutable std::mutex mutex_;
    QString cameraId_; // guarded by mutex_
    bool observing_ = false;
    Observations observations_;
};

} // namespace lc
