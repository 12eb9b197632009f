#include "app/byom/BYOMAudioManager.h"

#include "app/byom/BoardMediaSocket.h"
#include "app/channel/SocketManager.h"
#include "app/core/Audio.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <algorithm>

namespace lc {

QStringList BYOMAudioManager::deviceIDs(const QList<AudioDevice>& devices)
{
    QStringList ids;
    for (const AudioDevice& device : devices)
        ids << (device.direction == AudioDirection::output ? QStringLiteral("out:") : QStringLiteral("in:")) + device.name;
    return ids;
}

BYOMAudioManager& BYOMAudioManager::shared()
{
    static BYOMAudioManager* manager = new BYOMAudioManager;
    return *manager;
}

void BYOMAudioManager::startAudio()
{
    LC_ASSERT_MAIN_THREAD();
    if (_isRunning) {
        LC_LOG_DEBUG("[BYOMAudio] Audio already running");
        return;
    }
    LC_LOG_INFO("[BYOMAudio] Starting audio mirror");
    setupAudioEngine();
    _isRunning = true;
    // The socket is made on the next turn, and only while the microphone still runs then: a stop that
    // comes first leaves nothing connected.
    MainQueue::async(this, [this] {
        if (!_isRunning)
            return;
        SocketManager& socket = SocketManager::shared();
        socket.createAudioMirrorWebSocket();
        if (socket.mirrorAudioWebSocket)
            attach(socket.mirrorAudioWebSocket.get());
    });
}

void BYOMAudioManager::stopAudio()
{
    LC_ASSERT_MAIN_THREAD();
    if (!_isRunning) {
        LC_LOG_DEBUG("[BYOMAudio] Audio not running");
        return;
    }
    LC_LOG_INFO("[BYOMAudio] Stopping audio mirror, {} blocks decoded", blocksDecoded_.load());
    if (const std::shared_ptr<WebSocketClient>& socket = SocketManager::shared().mirrorAudioWebSocket)
        socket->closeNormally();
    stopAudioEngine();
    _isRunning = false;
}

void BYOMAudioManager::attach(WebSocketClient* socket)
{
    followBoardMediaSocket(
        this, socket, "BYOMAudio", [] { return SocketManager::shared().mirrorAudioWebSocket.get(); },
        [this](const QByteArray& message) { decode(message); });
}

void BYOMAudioManager::decode(const QByteArray& frame)
{
    if (!decoder_)
        decoder_ = std::make_unique<AACCMSampleDecoder>([this](const std::vector<float>& samples) {
            ++blocksDecoded_;
            playAudioDirectly(samples);
        });
    decoder_->decodeADTSFrame(frame);
}

void BYOMAudioManager::setupAudioEngine()
{
    player_ = std::make_unique<PulseAudioPlayer>();
    QString sink;
    if (const std::optional<AudioDevice> device = findLumacaster2MicDevice()) {
        sink = device->name;
    } else {
        LC_LOG_DEBUG("[BYOMAudio] Lumacaster 2 Audio not found, using system default output");
    }
    QString error;
    bool started = player_->start(sink, {kSampleRate, 2}, &error);
    if (!sink.isEmpty()) {
        if (started) {
            LC_LOG_DEBUG("[BYOMAudio] Set audio engine output to Lumacaster 2 Audio device");
        } else {
            LC_LOG_DEBUG("[BYOMAudio] Failed to set audio engine output to Lumacaster 2 Audio, using default");
            started = player_->start({}, {kSampleRate, 2}, &error);
        }
    }
    if (!started) {
        LC_LOG_ERROR("[BYOMAudio] Failed to start audio engine: {}", error);
        return;
    }
    isAudioEngineRunning_ = true;
    audioStats_.framesScheduled = 0;
    audioStats_.framesPlayed = 0;
    startListeningForDeviceChanges();
    // Once the devices are followed again.
    LC_LOG_INFO("[BYOMAudio] playing into {}", player_->sinkName());
}

void BYOMAudioManager::stopAudioEngine()
{
    stopListeningForDeviceChanges();
    if (player_)
        player_->stop();
    isAudioEngineRunning_ = false;
    player_.reset();
}

std::optional<AudioDevice> BYOMAudioManager::findLumacaster2MicDevice()
{
    const std::optional<AudioDevice> device = lumacaster2MicDevice(Audio::getDeviceIDs());
    if (device)
        LC_LOG_DEBUG("[BYOMAudio] Found Lumacaster 2 Audio device: {}", device->description);
    return device;
}

std::optional<AudioDevice> BYOMAudioManager::lumacaster2MicDevice(const QList<AudioDevice>& devices)
{
    const QLatin1String microphone(Audio::kVirtualMicrophoneName);
    for (const AudioDevice& device : devices) {
        if (device.direction == AudioDirection::output && device.description.contains(microphone))
            return device;
    }
    // The audio host publishes the microphone as an input only and mixes what its speakers output gets
    // into it: that output is the microphone's playback end, while the microphone is there.
    const bool hasMicrophone = std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& device) {
        return device.direction == AudioDirection::input && device.description.contains(microphone);
    });
    if (!hasMicrophone)
        return std::nullopt;
    for (const AudioDevice& device : devices) {
        if (device.direction == AudioDirection::output && device.description == QLatin1String(Audio::kVirtualSpeakersName))
            return device;
    }
    return std::nullopt;
}

void BYOMAudioManager::playAudioDirectly(const std::vector<float>& samples)
{
    if (const auto drop = audioStats_.dropNext()) {
        LC_LOG_DEBUG("[BYOMAudio] Drop Frame: 當前延遲 {:.1f}ms > 限制 {:.1f}ms (已丟棄: {})", drop->latencyMs, drop->limitMs,
                     drop->dropped);
        return;
    }
    if (!player_ || !isAudioEngineRunning_ || !player_->isPlaying() || samples.empty() || samples.size() % 2 != 0)
        return;
    ++audioStats_.framesScheduled;
    player_->schedule(samples, [this] { ++audioStats_.framesPlayed; });
}

QString BYOMAudioManager::outputName() const
{
    return player_ ? player_->sinkName() : QString();
}

void BYOMAudioManager::startListeningForDeviceChanges()
{
    if (isListeningForDeviceChanges_)
        return;
    // Reported on the watcher's thread; the handlers run on the main queue. Started before the devices are
    // read, so that a change made while they are read is reported (and found already known), not lost.
    watcher_.start([this] {
        MainQueue::async(this, [this] {
            handleDefaultOutputDeviceChanged();
            handleDeviceListChanged();
        });
    });
    currentOutputDevice_ = AudioDeviceList::shared().defaultDevice(AudioDirection::output);
    lastKnownDeviceList_ = deviceIDs(Audio::getDeviceIDs());
    isListeningForDeviceChanges_ = true;
}

void BYOMAudioManager::stopListeningForDeviceChanges()
{
    if (!isListeningForDeviceChanges_)
        return;
    watcher_.stop();
    isListeningForDeviceChanges_ = false;
}

void BYOMAudioManager::handleDefaultOutputDeviceChanged()
{
    if (!isListeningForDeviceChanges_)
        return;
    const std::optional<QString> current = AudioDeviceList::shared().defaultDevice(AudioDirection::output);
    if (current == currentOutputDevice_)
        return;
    currentOutputDevice_ = current;
    recheckAndReassignAudioDevice();
}

void BYOMAudioManager::handleDeviceListChanged()
{
    if (!isListeningForDeviceChanges_)
        return;
    const QStringList devices = deviceIDs(Audio::getDeviceIDs());
    if (devices == lastKnownDeviceList_)
        return;
    lastKnownDeviceList_ = devices;
    if (findLumacaster2MicDevice())
        recheckAndReassignAudioDevice();
}

void BYOMAudioManager::recheckAndReassignAudioDevice()
{
    if (!isAudioEngineRunning_) {
        LC_LOG_DEBUG("[BYOMAudio] Audio engine not running, skipping device reassignment");
        return;
    }
    if (!findLumacaster2MicDevice()) {
        LC_LOG_DEBUG("[BYOMAudio] Lumacaster2 device not found during recheck");
        return;
    }
    LC_LOG_INFO("[BYOMAudio] the audio devices changed: the player is built again in {} ms", kRebuildDelay.count());
    stopListeningForDeviceChanges();
    if (player_)
        player_->stop();
    isAudioEngineRunning_ = false;
    MainQueue::asyncAfter(this, kRebuildDelay, [this] {
        if (_isRunning && !isAudioEngineRunning_)
            setupAudioEngine();
    });
}

} // namespace lc
