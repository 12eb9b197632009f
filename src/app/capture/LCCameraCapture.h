#pragma once

// The camera capture of the raw TCP casting path: the chosen camera (as for WebRTC, CameraListing)
// encoded to H.264 for the board's video socket, and the default microphone recorded as 16-bit mono
// 44,100 Hz PCM for its audio socket, sent only while neither the board nor the user mutes it. Pictures
// go to the encoder once the video socket is connected ("SocketConnected"). Main thread, except the
// picture and sound paths, which run on the camera's and the recorder's threads and write from there.

#include "app/capture/CameraStill.h"
#include "app/capture/H264Encoder.h"
#include "platform/audio/PulseAudioRecorder.h"
#include "platform/capture/CameraStream.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace lc {

class LCCameraCapture : public std::enable_shared_from_this<LCCameraCapture> {
public:
    using Output = std::function<void(const QByteArray& bytes)>;

    static constexpr int kAudioSampleRate = 44100;
    static constexpr int kAudioChannels = 1;

    static std::shared_ptr<LCCameraCapture> create();
    ~LCCameraCapture();

    // Opens the camera and the microphone; without a camera nothing starts (false).
    bool startCameraCapture();
    // Releases the camera and the microphone; no picture reaches the encoder afterwards.
    void stopCameraCapture();
    void takeScreenshot() { still_.request(CameraStill::Kind::screen); }
    void takePreviewImage() { still_.request(CameraStill::Kind::preview); }
    // "SocketConnected": pictures go to the encoder.
    void startSendFrame();

    // Set by the owner before the start.
    Output videoOutput; // one Annex B unit (SocketManager::sendVideoData)
    Output audioOutput; // PCM bytes as recorded (SocketManager::sendAudioData)
    std::function<void(const PixelBuffer&)> previewOutput;
    // The sound source; empty: the default microphone.
    QString audioSource;

    bool isCapturing() const { return isCapturing_; }
    bool isRecordingSound() const { return recorder_.isRunning(); }
    std::shared_ptr<H264Encoder> encoder() const;

    // The picture and sound paths; public so that tests can drive them.
    void captureOutput(const PixelBuffer& frame);
    void audioOutputBytes(const QByteArray& pcm);

private:
    LCCameraCapture() = default;

    CameraStream stream_;
    PulseAudioRecorder recorder_;
    CameraStill still_;
    std::atomic<bool> isCapturing_{false};
    mutable std::mutex mutex_; // the encoder, made for the first picture's size
    std::shared_ptr<H264Encoder> h264Encoder_;
    Observations observations_;
};

} // namespace lc
