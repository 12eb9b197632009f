#include "app/byom/BYOMPlayer.h"

#include "app/byom/VexaCamera.h"
#include "app/channel/SocketManager.h"
#include "app/core/Audio.h"
#include "app/core/SessionIdentifier.h"
#include "app/ui/BoardScreenSurface.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/network/WebSocketClient.h"

#include <QJsonObject>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

namespace lc {
namespace {

constexpr int kSampleRate = BYOMAudioManager::kSampleRate;
constexpr PulseAudioPlayer::Format kFormat{kSampleRate, 2};

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

BYOMPlayer::BYOMPlayer(QWidget* parent) : QWidget(parent), remoteRenderer_(new QWidget(this))
{
    // The renderer fills the player; each display mounted later fills the renderer.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(remoteRenderer_);
    auto* rendererLayout = new QVBoxLayout(remoteRenderer_);
    rendererLayout->setContentsMargins(0, 0, 0, 0);
    self_ = std::shared_ptr<VideoFrameDecoderDelegate>(this, [](VideoFrameDecoderDelegate*) {});
    h264Decoder_.setDelegate(self_);
    setAVSampleBufferDisplayer();
}

BYOMPlayer::~BYOMPlayer()
{
    // The device watcher and the timers refer to this view without owning it: they end before it does.
    closing_ = true;
    restartTimer_.stop();
    rebuildTimer_.stop();
    stopListeningForDeviceChanges();
    // The sockets this view opened and the channel still holds stream to nobody once it is gone.
    for (const std::shared_ptr<WebSocketClient>& socket :
         {SocketManager::shared().mirrorCameraWebSocket, SocketManager::shared().mirrorAudioWebSocket}) {
        if (socket && attachedSockets_.contains(socket.get()))
            socket->closeNormally();
    }
    self_.reset();
    tearDownAudioEngine();
    // What the queues hold now finds the view closing and does nothing.
    for (SerialQueue* queue : {&audioProcessingQueue_, &audioSchedulingQueue_, &serialQueue_, &cameraQueue_})
        queue->sync([] {});
}

void BYOMPlayer::setAVSampleBufferDisplayer()
{
    LC_ASSERT_MAIN_THREAD();
    // One display at a time: the earlier one goes, so that restarts do not pile displays up.
    delete sampleBufferLayer_;
    sampleBufferLayer_ = new BoardScreenSurface(remoteRenderer_);
    sampleBufferLayer_->setObjectName(QStringLiteral("byomPlayerDisplay"));
    remoteRenderer_->layout()->addWidget(sampleBufferLayer_);
    sampleBufferLayer_->show();
}

void BYOMPlayer::startIFPMirror()
{
    LC_ASSERT_MAIN_THREAD();
    if (!isAudioEngineRunning())
        setupAudioEngine();
    // Made here rather than on a later turn: a stop that follows at once then closes them.
    SocketManager& sockets = SocketManager::shared();
    sockets.createCameraWebSocket();
    if (sockets.mirrorCameraWebSocket)
        attach(sockets.mirrorCameraWebSocket.get());
    sockets.createAudioMirrorWebSocket();
    if (sockets.mirrorAudioWebSocket)
        attach(sockets.mirrorAudioWebSocket.get());
    h264Decoder_.setDelegate(self_);
    setAVSampleBufferDisplayer();
}

void BYOMPlayer::stopIFPMirror()
{
    LC_ASSERT_MAIN_THREAD();
    VexaCamera::shared().stopPolling();
    restartTimer_.stop();
    // A rebuild still pending would start the sound again after the stop.
    rebuildTimer_.stop();
    SocketManager& sockets = SocketManager::shared();
    sockets.send({{QStringLiteral("type"), QStringLiteral("stopCallTcp")}, {QStringLiteral("direction"), QStringLiteral("down")}});
    // Closing removes every connection to the socket's signals: its last events reach nobody.
    if (sockets.mirrorCameraWebSocket)
        sockets.mirrorCameraWebSocket->closeNormally();
    if (sockets.mirrorAudioWebSocket)
        sockets.mirrorAudioWebSocket->closeNormally();
    stopListeningForDeviceChanges();
    tearDownAudioEngine();
}

void BYOMPlayer::retryStartCall()
{
    LC_ASSERT_MAIN_THREAD();
    LC_LOG_INFO("[BYOMPlayer] BYOMPlayer Retry sendStartCall down");
    stopIFPMirror();
    restartTimer_.start(kRestartDelay, false, [this] { startIFPMirror(); });
}

void BYOMPlayer::tearDownAudioEngine()
{
    std::unique_ptr<PulseAudioPlayer> engine;
    {
        std::lock_guard lock(engineMutex_);
        engine = std::move(audioEngine_);
        isAudioEngineRunning_ = false;
    }
    // Stopped outside the lock: a block being scheduled now finds the engine gone or stopped.
    if (engine)
        engine->stop();
}

bool BYOMPlayer::isAudioEngineRunning() const
{
    std::lock_guard lock(engineMutex_);
    return isAudioEngineRunning_;
}

QString BYOMPlayer::audioOutputName() const
{
    std::lock_guard lock(engineMutex_);
    return audioEngine_ ? audioEngine_->sinkName() : QString();
}

void BYOMPlayer::setupAudioEngine()
{
    LC_ASSERT_MAIN_THREAD();
    tearDownAudioEngine();
    auto engine = std::make_unique<PulseAudioPlayer>();
    bool started = false;
    if (const std::optional<AudioDevice> device = findLumacaster2MicDevice()) {
        started = setAudioEngineOutputDevice(*engine, *device);
        if (started)
            LC_LOG_DEBUG("[BYOMPlayer] Set audio engine output to Lumacaster 2 Audio device");
        else
            LC_LOG_DEBUG("[BYOMPlayer] Failed to set audio engine output to Lumacaster 2 Audio, using default");
    } else {
        LC_LOG_DEBUG("[BYOMPlayer] Lumacaster 2 Audio not found, using system default output");
    }
    QString error;
    if (!started)
        started = engine->start({}, kFormat, &error);
    if (!started) {
        LC_LOG_DEBUG("[BYOMPlayer] Failed to start audio engine: {}", error);
        return;
    }
    const QString sink = engine->sinkName();
    {
        std::lock_guard lock(engineMutex_);
        audioEngine_ = std::move(engine);
        isAudioEngineRunning_ = true;
    }
    audioStats_.framesScheduled = 0;
    audioStats_.framesPlayed = 0;
    startListeningForDeviceChanges();
    LC_LOG_INFO("[BYOMPlayer] playing into {}", sink);
}

void BYOMPlayer::playAudioDirectly(const std::vector<float>& samples)
{
    const double receiveTime = secondsNow();
    audioProcessingQueue_.async([this, samples, receiveTime] { decideDrop(samples, receiveTime); });
}

void BYOMPlayer::decideDrop(const std::vector<float>& samples, double receiveTime)
{
    if (closing_)
        return;
    if (const auto drop = audioStats_.dropNext()) {
        LC_LOG_DEBUG("[BYOMPlayer] Drop Frams: 當前延遲 {:.1f}ms > 限制 {:.1f}ms (已丟棄: {})", drop->latencyMs, drop->limitMs,
                     drop->dropped);
        return;
    }
    audioSchedulingQueue_.async([this, samples, receiveTime] { scheduleAudioWithBackpressure(samples, receiveTime); });
}

void BYOMPlayer::scheduleAudioWithBackpressure(const std::vector<float>& samples, double startTime)
{
    std::unique_lock lock(engineMutex_);
    if (!audioEngine_ || !isAudioEngineRunning_ || !audioEngine_->isPlaying() || samples.empty() || closing_) {
        lock.unlock();
        LC_LOG_DEBUG("[BYOMPlayer] Audio player not ready or no data");
        return;
    }
    if (samples.size() % 2 != 0) {
        lock.unlock();
        LC_LOG_DEBUG("[BYOMPlayer] PCM data count is not even for stereo: {}", samples.size());
        return;
    }
    const qint64 scheduled = ++audioStats_.framesScheduled;
    // The counters belong to this view, which outlives the engine: the engine is stopped (and its
    // completions end) before the view goes.
    audioEngine_->schedule(samples, [this] { ++audioStats_.framesPlayed; });
    lock.unlock();
    const double processingTime = secondsNow() - startTime;
    if (scheduled % kReportEvery == 0)
        LC_LOG_DEBUG("[BYOMPlayer] Frame #{}: 延遲 {:.1f}ms, 處理時間 {:.2f}ms [音頻執行緒]", scheduled, currentLatency() * 1000, processingTime * 1000);
}

std::optional<AudioDevice> BYOMPlayer::findLumacaster2MicDevice() const
{
    const QList<AudioDevice> devices = Audio::getDeviceIDs();
    const std::optional<AudioDevice> found = BYOMAudioManager::lumacaster2MicDevice(devices);
    for (const AudioDevice& device : devices) {
        const bool output = device.direction == AudioDirection::output;
        LC_LOG_DEBUG("[BYOMPlayer]    - {} (ID: {}){}", device.description, device.name, output ? " [Output]" : " [Input]");
        if (found && device == *found) {
            LC_LOG_DEBUG("[BYOMPlayer] Found Lumacaster 2 Audio device: {}", device.description);
            break;
        }
    }
    return found;
}

bool BYOMPlayer::setAudioEngineOutputDevice(PulseAudioPlayer& engine, const AudioDevice& device) const
{
    if (engine.isPlaying())
        engine.stop();
    QString error;
    if (!engine.start(device.name, kFormat, &error)) {
        LC_LOG_DEBUG("[BYOMPlayer] Failed to set audio engine output device: {}", error);
        return false;
    }
    LC_LOG_DEBUG("[BYOMPlayer] Successfully set audio engine output device to ID: {}", device.name);
    return true;
}

QString BYOMPlayer::currentEngineOutputDevice(const PulseAudioPlayer& engine) const
{
    const QString sink = engine.sinkName();
    if (!sink.isEmpty())
        return sink;
    return AudioDeviceList::shared().defaultDevice(AudioDirection::output).value_or(QString());
}

void BYOMPlayer::startListeningForDeviceChanges()
{
    if (isListeningForDeviceChanges_)
        return;
    // The watcher reports on its own thread; the handlers run on the main queue while this view exists.
    // It is started before the devices are read, so that a change made while they are read is reported
    // (and found already known) rather than lost.
    const bool registered = watcher_.start([this] {
        // The list first: a lost virtual microphone is noticed as such before the default output moves.
        MainQueue::async(this, [this] {
            handleDeviceListChanged();
            handleDefaultOutputDeviceChanged();
        });
    });
    if (!registered)
        LC_LOG_ERROR("[BYOMPlayer] Failed to add device list listener: the sound server cannot be reached");
    else
        LC_LOG_DEBUG("[BYOMPlayer] Core Audio device listeners registered successfully");
    currentOutputDeviceID_ = AudioDeviceList::shared().defaultDevice(AudioDirection::output).value_or(QString());
    lastKnownDeviceList_ = BYOMAudioManager::deviceIDs(Audio::getDeviceIDs());
    if (const std::optional<AudioDevice> device = findLumacaster2MicDevice()) {
        targetLumacasterDeviceID_ = device->name;
        LC_LOG_DEBUG("[BYOMPlayer] Target Lumacaster2 device ID: {}", targetLumacasterDeviceID_);
    }
    isListeningForDeviceChanges_ = true;
    LC_LOG_DEBUG("[BYOMPlayer] Started monitoring audio device changes with Core Audio events");
}

void BYOMPlayer::stopListeningForDeviceChanges()
{
    if (!isListeningForDeviceChanges_)
        return;
    watcher_.stop();
    LC_LOG_DEBUG("[BYOMPlayer] Core Audio device listeners removed");
    isListeningForDeviceChanges_ = false;
    LC_LOG_DEBUG("[BYOMPlayer] Stopped monitoring audio device changes");
}

void BYOMPlayer::handleDefaultOutputDeviceChanged()
{
    // A report queued before the listening stopped is stale.
    if (!isListeningForDeviceChanges_)
        return;
    const QString current = AudioDeviceList::shared().defaultDevice(AudioDirection::output).value_or(QString());
    if (current == currentOutputDeviceID_)
        return;
    LC_LOG_INFO("[BYOMPlayer] System default audio device changed from {} to {}", currentOutputDeviceID_, current);
    currentOutputDeviceID_ = current;
    recheckAndReassignAudioDevice();
}

void BYOMPlayer::handleDeviceListChanged()
{
    if (!isListeningForDeviceChanges_)
        return;
    LC_LOG_INFO("[BYOMPlayer] Audio device 事件");
    const QStringList devices = BYOMAudioManager::deviceIDs(Audio::getDeviceIDs());
    if (devices == lastKnownDeviceList_)
        return;
    LC_LOG_INFO("[BYOMPlayer] Audio device list changed (devices: {} -> {})", lastKnownDeviceList_.size(), devices.size());
    lastKnownDeviceList_ = devices;
    const std::optional<AudioDevice> device = findLumacaster2MicDevice();
    if (!device) {
        if (!targetLumacasterDeviceID_.isEmpty()) {
            LC_LOG_INFO("[BYOMPlayer] Lumacaster2 device disconnected");
            targetLumacasterDeviceID_.clear();
        }
        return;
    }
    if (device->name != targetLumacasterDeviceID_) {
        LC_LOG_INFO("[BYOMPlayer] Lumacaster2 device ID changed from {} to {}", targetLumacasterDeviceID_, device->name);
        targetLumacasterDeviceID_ = device->name;
    }
    recheckAndReassignAudioDevice();
}

void BYOMPlayer::recheckAndReassignAudioDevice()
{
    QString engineDevice;
    {
        std::lock_guard lock(engineMutex_);
        if (!audioEngine_ || !isAudioEngineRunning_) {
            LC_LOG_DEBUG("[BYOMPlayer] Audio engine not running, skipping device reassignment");
            return;
        }
        engineDevice = currentEngineOutputDevice(*audioEngine_);
    }
    const std::optional<AudioDevice> device = findLumacaster2MicDevice();
    if (!device) {
        LC_LOG_DEBUG("[BYOMPlayer] Lumacaster2 device not found during recheck");
        targetLumacasterDeviceID_.clear();
        return;
    }
    LC_LOG_DEBUG("[BYOMPlayer] Current engine device ID: {}, Target Lumacaster2 ID: {}", engineDevice, device->name);
    // Rebuilt even when it already plays there: the server may have moved the stream meanwhile.
    stopListeningForDeviceChanges();
    tearDownAudioEngine();
    rebuildTimer_.start(kRebuildDelay, false, [this] { setupAudioEngine(); });
}

void BYOMPlayer::attach(WebSocketClient* socket)
{
    attachedSockets_.removeIf([](const QPointer<WebSocketClient>& known) { return known.isNull(); });
    attachedSockets_.append(socket);
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        LC_LOG_INFO("[Websocket] is connected: {}", socket->requestUrl().toString());
        MainQueue::asyncAfter(this, kSynchronizationDelay, [] {
            SocketManager::shared().sendWebSocketData(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("synchronization")}, {QStringLiteral("uid"), sessionIdentifier()}});
        });
    });
    connect(socket, &QWebSocket::disconnected, this, [socket] {
        const QString reason = socket->closeReason();
        const unsigned code = static_cast<unsigned>(socket->closingCode());
        // Whichever socket reported it, the camera's closes. This view still hears the camera socket
        // afterwards (closeNormally() would cut it off): a refused connection reports its error after the
        // disconnection, and that error is what starts the player again.
        if (const std::shared_ptr<WebSocketClient>& camera = SocketManager::shared().mirrorCameraWebSocket) {
            if (camera->state() == QAbstractSocket::ConnectedState)
                camera->close(QWebSocketProtocol::CloseCodeNormal);
            else if (camera->state() == QAbstractSocket::ConnectingState || camera->state() == QAbstractSocket::HostLookupState)
                camera->abort();
        }
        LC_LOG_INFO("[Websocket] is disconnected: {} with code: {}", reason, code);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        const QString error = socket->errorString();
        retryStartCall();
        LC_LOG_INFO("[Websocket] Received error: {}", error);
    });
    connect(socket, &QWebSocket::pong, this,
            [](quint64 elapsedTime, const QByteArray&) { LC_LOG_DEBUG("[Websocket] Received event: pong after {} ms", elapsedTime); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& message) {
        SocketManager& sockets = SocketManager::shared();
        if (sockets.mirrorCameraWebSocket.get() == socket) {
            handleVideoData(message);
        } else if (sockets.mirrorAudioWebSocket.get() == socket) {
            if (!decoder_) {
                decoder_ = std::make_unique<AACCMSampleDecoder>([player = QPointer<BYOMPlayer>(this)](const std::vector<float>& samples) {
                    if (player)
                        player->playAudioDirectly(samples);
                });
            }
            decoder_->decodeADTSFrame(message);
        }
    });
}

void BYOMPlayer::handleVideoData(const QByteArray& message)
{
    if (static_cast<size_t>(message.size()) < kShortestVideoMessage)
        return;
    const uint8_t naluType = static_cast<uint8_t>(message[4]) & 0x1F;
    if (naluType != VideoFrameDecoder::kNalSps && !h264Decoder_.formatDesc())
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.constData());
    h264Decoder_.handleNaluType({bytes, static_cast<size_t>(message.size())}, 0, naluType);
}

void BYOMPlayer::displayDecodedFrame(const PixelBuffer& image, qint64)
{
    ++framesDecoded_;
    serialQueue_.async([this, image] {
        if (closing_)
            return;
        MainQueue::async(this, [this, image] {
            if (sampleBufferLayer_)
                sampleBufferLayer_->present(image);
        });
        cameraQueue_.async([image] { VexaCamera::shared().sendQueue(image); });
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
}

} // namespace lc
