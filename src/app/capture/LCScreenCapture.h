#pragma once

// The screen capture of the raw TCP casting path: the extended display (or, where this desktop cannot
// make one, the screen of the casting window) captured at 0.6 of its pixel size, encoded to H.264 for
// the board's video socket, and the sound played into the virtual speakers recorded as 16-bit mono
// 44,100 Hz PCM for its audio socket. It can also encode the frames of another capture instead of
// capturing a screen itself: those of the screen-cast window's recorder, which casts the chosen
// display or window with the allow list applied. Main thread, except the frame and sound paths, which
// run on the capture stream's and the recorder's threads and write the sockets from there.
//
// Notifications (no object, no user info): "disableExtebdDisplay" for every frame while the owner has
// not marked the extended display ready, "moveToExtendDisplay" when a start finds it ready.

#include "app/capture/H264Encoder.h"
#include "app/capture/ScreenCaptureSession.h"
#include "platform/webrtc/MediaStream.h"
#include "platform/audio/PulseAudioRecorder.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QScreen>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace lc {

class LCScreenCapture : public std::enable_shared_from_this<LCScreenCapture> {
public:
    using Output = std::function<void(const QByteArray& bytes)>;

    static constexpr double kScale = 0.6;
    static constexpr int kStartFPS = 30;
    static constexpr int kAudioSampleRate = 44100;
    static constexpr int kAudioChannels = 1;

    // On the session's screen source unless a source is given.
    static std::shared_ptr<LCScreenCapture> create(std::shared_ptr<ScreenSource> source = {});
    ~LCScreenCapture();

    // The encoder's size for a screen of `points` at `devicePixelRatio` pixels a point: its pixels
    // times `scale`, rounded down to even numbers (4:2:0 pictures have even sizes).
    static QSize encoderSize(QSizeF points, double devicePixelRatio, double scale);

    // The extended display modelled on `screen`; capture starts once the source lists it. False, with
    // `whyNot`, when this desktop cannot make one.
    bool createVirtualDisplay(QScreen* screen, QString* whyNot = nullptr);
    // Captures the extended display when there is one, else `castScreen`.
    void startScreenCapture();
    // Records the sound and encodes the frames given to the returned source, at the size they come in
    // (a new encoder for each new size), instead of capturing a screen.
    std::shared_ptr<VideoSource> startEncodingFrames();
    void stopScreenCapture();
    // The captured display changed its mode: a running capture starts over on the display as it is now,
    // with an encoder of its new size.
    void followDisplayChange();
    // "SocketConnected": frames go to the encoder.
    void startSendFrame();
    // "updateResolution": the board's scale and rate, with a new encoder.
    void updateResolution();

    // Set by the owner before the start.
    Output videoOutput; // one Annex B unit (SocketManager::sendVideoData)
    Output audioOutput; // PCM bytes as recorded (SocketManager::sendAudioData)
    // The sound source to record: the monitor of the virtual speakers; empty: no sound.
    QString audioSource;
    QPointer<QScreen> castScreen;
    std::atomic<bool> isExtendDisplayReady{false};

    bool isCapturing() const { return isCapturing_; }
    QSize encoderSizeNow() const;
    std::shared_ptr<H264Encoder> encoder() const;
    const std::shared_ptr<ScreenCaptureSession>& session() const { return session_; }
    bool isRecordingSound() const { return recorder_.isRunning(); }

    // The frame path (the stream's thread); public so that tests can drive it.
    void captureOutput(const CaptureSample& sample);
    void audioOutputBytes(const QByteArray& pcm);
    void encodeFrame(const PixelBuffer& frame);

private:
    LCScreenCapture() = default;
    void startSound();
    void replaceEncoder(QSize size);
    QSize sizeFor(double scale) const;

    std::shared_ptr<ScreenCaptureSession> session_;
    PulseAudioRecorder recorder_;
    std::atomic<bool> isCapturing_{false};
    mutable std::mutex mutex_; // the encoder, which the frame path uses and the main thread replaces
    std::shared_ptr<H264Encoder> h264Encoder_;
    QSize encoderSize_;
    // The frames come from another capture (startEncodingFrames()).
    std::atomic<bool> encodesGivenFrames_{false};
    Observations observations_;
};

} // namespace lc
