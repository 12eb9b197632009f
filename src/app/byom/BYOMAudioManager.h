#pragma once

// The board's microphone as this computer's virtual microphone: opens the board's audio WebSocket, decodes
// each ADTS AAC frame and plays the samples into the virtual microphone (the system's default output when
// it is missing). Built for low delay: a decoded block is dropped instead of queued while more than
// 0.1 s waits in the player (AudioBacklog). When the default output or the list of devices changes while it plays, the
// player is rebuilt one second later so that it plays into the virtual microphone afresh.

#include "app/byom/AudioBacklog.h"
#include "app/capture/AACCMSampleDecoder.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/PulseAudioPlayer.h"
#include "platform/foundation/Clock.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace lc {

class WebSocketClient;

class BYOMAudioManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = AudioBacklog::kSampleRate;
    static constexpr Duration kRebuildDelay{1000};

    static BYOMAudioManager& shared();

    // Main thread.
    void startAudio();
    void stopAudio();
    bool isRunning() const { return _isRunning; }

    // The output the player plays into (the virtual microphone's playback end), none when missing.
    static std::optional<AudioDevice> findLumacaster2MicDevice();
    // Each device as "out:<name>" or "in:<name>", in the list's order: what a change of devices compares.
    static QStringList deviceIDs(const QList<AudioDevice>& devices);
    // The same choice among `devices`, without a log line.
    static std::optional<AudioDevice> lumacaster2MicDevice(const QList<AudioDevice>& devices);

    // Main thread: decoded interleaved stereo samples; dropped or played by the latency rule.
    void playAudioDirectly(const std::vector<float>& samples);
    // The latency estimate in seconds (AudioBacklog).
    double latencyEstimate() const { return audioStats_.latency(); }
    qint64 droppedFrameCount() const { return audioStats_.dropped(); }
    // Blocks of sound decoded from the board's messages since the program started.
    quint64 blocksDecoded() const { return blocksDecoded_; }
    bool isAudioEngineRunning() const { return isAudioEngineRunning_; }
    bool isListeningForDeviceChanges() const { return isListeningForDeviceChanges_; }
    QString outputName() const;
    AudioBacklog& statistics() { return audioStats_; }

    // Main thread: what the device watcher reports.
    void handleDefaultOutputDeviceChanged();
    void handleDeviceListChanged();

private:
    BYOMAudioManager() = default;
    void setupAudioEngine();
    void stopAudioEngine();
    void startListeningForDeviceChanges();
    void stopListeningForDeviceChanges();
    void recheckAndReassignAudioDevice();
    void attach(WebSocketClient* socket);
    void decode(const QByteArray& frame);

    bool _isRunning = false;
    std::unique_ptr<PulseAudioPlayer> player_;
    bool isAudioEngineRunning_ = false;
    AudioBacklog audioStats_;
    std::unique_ptr<AACCMSampleDecoder> decoder_;
    std::atomic<quint64> blocksDecoded_{0};

    AudioDeviceWatcher watcher_;
    bool isListeningForDeviceChanges_ = false;
    std::optional<QString> currentOutputDevice_;
    QStringList lastKnownDeviceList_;
};

} // namespace lc
