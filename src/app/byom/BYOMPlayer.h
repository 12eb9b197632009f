#pragma once

// A view that runs the board's camera and microphone by itself: it opens both of the board's BYOM
// WebSockets, shows the decoded camera picture and hands it to the virtual camera, and plays the decoded
// microphone sound into the virtual microphone (the system's default output when that is missing). The
// low-delay rule is the microphone path's: a block is dropped while more than 0.1 s waits in the player.
// A socket error or a cancelled connection stops everything and starts again 1 s later. While the sound
// plays it follows the audio devices: when the default output or the list of devices changes, the player
// is torn down and built again 1 s later on the device found then.
//
// Main thread, except where a function says otherwise.

#include "app/byom/BYOMAudioManager.h"
#include "app/capture/AACCMSampleDecoder.h"
#include "app/capture/VideoFrameDecoder.h"
#include "app/ui/BoardScreenSurface.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/PulseAudioPlayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc {

class WebSocketClient;

class BYOMPlayer : public QWidget, public VideoFrameDecoderDelegate {
    Q_OBJECT
public:
    static constexpr Duration kRestartDelay{1000};
    static constexpr Duration kRebuildDelay{1000};
    static constexpr Duration kSynchronizationDelay{1000};
    static constexpr int kReportEvery = 10;
    static constexpr size_t kShortestVideoMessage = 8;

    explicit BYOMPlayer(QWidget* parent = nullptr);
    // Stops listening to the audio devices and cancels a pending restart or rebuild first.
    ~BYOMPlayer() override;

    // Builds the sound path when it is not running, opens both WebSockets, mounts a fresh display.
    void startIFPMirror();
    // Tells the board to stop sending, closes both WebSockets, stops the sound path.
    void stopIFPMirror();
    // Stops, and starts again after kRestartDelay.
    void retryStartCall();
    void setAVSampleBufferDisplayer();
    void setupAudioEngine();

    // Main thread: one decoded block (interleaved stereo); stamped and handed to the drop decision.
    void playAudioDirectly(const std::vector<float>& samples);
    // The scheduling queue's work (also callable from a test on any thread): converts and plays one block.
    void scheduleAudioWithBackpressure(const std::vector<float>& samples, double startTime);
    // The delay of the blocks waiting in the sound server (AudioBacklog). Any thread.
    double currentLatency() const { return audioStats_.latency(); }

    // The device the player plays into: the virtual microphone's playback end, none when missing. Lists
    // every device it looks at.
    std::optional<AudioDevice> findLumacaster2MicDevice() const;
    // Starts `engine` on `device`; false (the engine stopped) when the server refused.
    bool setAudioEngineOutputDevice(PulseAudioPlayer& engine, const AudioDevice& device) const;
    // The output `engine` plays into, else the default output, else empty.
    QString currentEngineOutputDevice(const PulseAudioPlayer& engine) const;

    void startListeningForDeviceChanges();
    void stopListeningForDeviceChanges();
    void handleDefaultOutputDeviceChanged();
    void handleDeviceListChanged();
    void recheckAndReassignAudioDevice();

    // One binary message of the camera socket.
    void handleVideoData(const QByteArray& message);
    void displayDecodedFrame(const PixelBuffer& image, qint64 presentationTimeUs) override;

    bool isAudioEngineRunning() const;
    bool isRestartPending() const { return restartTimer_.isActive(); }
    bool isRebuildPending() const { return rebuildTimer_.isActive(); }
    bool isListeningForDeviceChanges() const { return isListeningForDeviceChanges_; }
    QString targetLumacasterDeviceID() const { return targetLumacasterDeviceID_; }
    QString audioOutputName() const;
    AudioBacklog& statistics() { return audioStats_; }
    qint64 droppedFrameCount() const { return audioStats_.dropped(); }
    BoardScreenSurface* sampleBufferLayer() const { return sampleBufferLayer_; }
    quint64 framesDecoded() const { return framesDecoded_; }

private:
    void attach(WebSocketClient* socket);
    void decideDrop(const std::vector<float>& samples, double receiveTime);
    void tearDownAudioEngine();

    // The sound path: written on the main thread, read on the scheduling queue.
    mutable std::mutex engineMutex_;
    std::unique_ptr<PulseAudioPlayer> audioEngine_;
    bool isAudioEngineRunning_ = false;

    AudioBacklog audioStats_;

    // Device following; the device ids are the server's stable device names.
    AudioDeviceWatcher watcher_;
    bool isListeningForDeviceChanges_ = false;
    QString currentOutputDeviceID_;
    QString targetLumacasterDeviceID_;
    QStringList lastKnownDeviceList_;

    QList<QPointer<WebSocketClient>> attachedSockets_;
    QWidget* remoteRenderer_;
    QPointer<BoardScreenSurface> sampleBufferLayer_;
    VideoFrameDecoder h264Decoder_;
    // The decoder's delegate: this view, released first by the destructor.
    std::shared_ptr<VideoFrameDecoderDelegate> self_;
    std::unique_ptr<AACCMSampleDecoder> decoder_;
    std::atomic<quint64> framesDecoded_{0};

    Timer restartTimer_;
    Timer rebuildTimer_;
    std::atomic<bool> closing_{false};

    // Last, so that they finish their queued work while everything above is still there: the
    // processing queue hands work to the scheduling queue, so it ends first.
    SerialQueue cameraQueue_{QStringLiteral("IFPVirtualCameraQueue")};
    SerialQueue serialQueue_{QStringLiteral("IFPRenderQueue")};
    SerialQueue audioSchedulingQueue_{QStringLiteral("com.vexa.audio.scheduling")};
    SerialQueue audioProcessingQueue_{QStringLiteral("com.vexa.audio.processing")};
};

} // namespace lc
