#include "app/casting/CastCall.h"

#include "app/capture/RTCClient.h"
#include "app/capture/WebRTCSettings.h"
#include "app/casting/CastMessageFields.h"
#include "app/channel/ReverseControl.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonObject>

namespace lc {

using castfields::integer;
using castfields::string;

namespace {

void sendBye()
{
    SocketManager& socket = SocketManager::shared();
    if (socket.client())
        socket.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("bye")}});
}

// The sockets close first, so that a write waiting on the board fails at once.
void closeMediaSockets()
{
    SocketManager& socket = SocketManager::shared();
    for (const std::shared_ptr<MediaStreamSocket>& media : {socket.ifpVideoSocket(), socket.ifpAudioSocket()})
        if (media)
            media->close();
}

} // namespace

CastCall::CastCall(Window window) : window_(std::move(window)) {}

CastCall::~CastCall() = default;

void CastCall::approve()
{
    machine_.move(ScreenCastEvent::approved);
}

void CastCall::switchToVirtualSpeakers()
{
    audioDefaults_.switchToVirtualSpeakers();
}

bool CastCall::handle(const QVariantMap& message)
{
    const std::optional<QString> type = string(message, "type");
    if (!type)
        return false;
    if (*type == QLatin1String("ready") || *type == QLatin1String("offer")) {
        const bool isOffer = *type == QLatin1String("offer");
        const std::optional<QString> sdp = string(message, "sdp");
        if (isOffer && !sdp) {
            LC_LOG_WARN("[{}] an offer without its sdp is dropped", window_.logTag);
            return true;
        }
        const ScreenCastEffects effects = machine_.move(ScreenCastEvent::clientCreated);
        if (machine_.stage() != ScreenCastStage::signalling) {
            LC_LOG_WARN("[{}] \"{}\" before the cast was approved is dropped", window_.logTag, type->toStdString());
            return true;
        }
        carryOut(effects);
        // A new client with the board's ICE servers; its reports come back through this call.
        client_ = RTCClient::create(boardIceServers(), true, true);
        if (!client_)
            return true;
        reports_ = std::make_shared<CastClientReports>(window_.context, *this, client_.get(), window_.fixesOfferProfile);
        client_->setDelegate(reports_);
        client_->startConnection();
        // The microphone goes out only while neither the board nor the user mutes it.
        client_->applyAudioRule();
        if (isOffer)
            client_->receiveOffer(sdp);
        else
            client_->makeOffer();
        return true;
    }
    if (*type == QLatin1String("answer")) {
        if (const std::optional<QString> sdp = string(message, "sdp"); client_ && sdp)
            client_->receiveAnswer(sdp);
        return true;
    }
    if (*type == QLatin1String("candidate")) {
        const std::optional<QString> candidate = string(message, "candidate");
        const std::optional<int> label = integer(message, "label");
        if (client_ && candidate && label)
            client_->receiveCandidate(IceCandidate{*candidate, *label, string(message, "id").value_or(QString())});
        return true;
    }
    if (*type == QLatin1String("startCallTcp")) {
        if (integer(message, "result") == 0)
            startTcpPath();
        return true;
    }
    return false;
}

void CastCall::startTcpPath()
{
    // Once: a second "startCallTcp", or one while a WebRTC call is up, changes nothing.
    const ScreenCastStage before = machine_.stage();
    const ScreenCastEffects effects = machine_.move(ScreenCastEvent::tcpStarted);
    if (before == machine_.stage())
        return;
    LC_LOG_INFO("[{}] the board chose the TCP path", window_.logTag);
    carryOut(effects);
    startTcpCapture();
    MainQueue::asyncAfter(window_.context, kTcpReadyDelay, [name = window_.name] {
        LC_LOG_DEBUG("[Category] {} tcp needWaitReady = false", name);
        HomeManger::shared().needWaitReady = false;
    });
}

void CastCall::restartTcpPath()
{
    if (tcpPathRunning_)
        startTcpCapture();
}

void CastCall::startTcpCapture()
{
    // The capture sends once its video socket is connected; without a capture no socket is open.
    const bool capturing = window_.startTcpCapture && window_.startTcpCapture();
    if (!capturing && tcpPathRunning_)
        closeMediaSockets();
    tcpPathRunning_ = capturing;
    if (!capturing)
        return;
    tcpObservations_.clear();
    tcpObservations_.add(QString::fromLatin1(SocketManager::kMediaSocketLost), [this](const Notification&) { mediaSocketLost(); });
    SocketManager& socket = SocketManager::shared();
    const QString board = HomeManger::shared().hostIP;
    socket.connectToVidoeSocket(board);
    socket.connectToAudioSocket(board);
}

void CastCall::mediaSocketLost()
{
    // Capturing and encoding for a board that reads nothing only burns the processor; the cast itself
    // stays until the board or the user ends it.
    if (!tcpPathRunning_)
        return;
    tcpPathRunning_ = false;
    tcpObservations_.clear();
    LC_LOG_WARN("[{}] the board closed the media sockets: the capture stops", window_.logTag);
    closeMediaSockets();
    if (window_.endCapture)
        window_.endCapture([] {});
}

void CastCall::close()
{
    if (machine_.stage() == ScreenCastStage::closed)
        return;
    LC_LOG_INFO("[{}] the cast stops ({})", window_.logTag, describe(machine_.stage()));
    carryOut(machine_.move(ScreenCastEvent::close));
}

void CastCall::didCreateVideoSource(const std::shared_ptr<VideoSource>& source)
{
    if (window_.didCreateVideoSource)
        window_.didCreateVideoSource(source);
}

void CastCall::didChangeConnectionState(int state)
{
    if (const std::optional<ScreenCastEvent> event = castEventOf(state))
        carryOut(machine_.move(*event));
}

void CastCall::sendSignal(const QJsonObject& message)
{
    SocketManager& socket = SocketManager::shared();
    if (socket.client())
        socket.send(message);
}

void CastCall::carryOut(ScreenCastEffects effects)
{
    using Effect = ScreenCastEffect;
    if (effects.testFlag(Effect::disconnectClient) && client_) {
        client_->disconnect();
        client_.reset();
        reports_.reset();
    }
    if (effects.testFlag(Effect::clearWaitFlags)) {
        HomeManger& home = HomeManger::shared();
        LC_LOG_INFO("[Category] didChangeConnectionState connected");
        LC_LOG_DEBUG("[Category] {} did Connection needWaitReady = false", window_.name);
        home.needWaitReady = false;
        home.timeoutTimer.reset();
        LC_LOG_DEBUG("[Category] {} did Connection needWaitClose = false", window_.name);
        home.needWaitClose = false;
    }
    if (effects.testFlag(Effect::beginReverseControl) && window_.boardControlsPointer && !reverseControl_)
        reverseControl_ = std::make_unique<ReverseControlSession>();
    if (effects.testFlag(Effect::endReverseControl))
        reverseControl_.reset();
    if (effects.testFlag(Effect::sendBye) || effects.testFlag(Effect::restoreAudioDevices)) {
        reports_.reset();
        endCapture(effects.testFlag(Effect::sendBye));
    }
    if (effects.testFlag(Effect::restoreAudioDevices))
        audioDefaults_.restore();
    if (effects.testFlag(Effect::clearNeedWaitReady))
        HomeManger::shared().needWaitReady = false;
}

void CastCall::endCapture(bool sayBye)
{
    tcpObservations_.clear();
    if (tcpPathRunning_) {
        tcpPathRunning_ = false;
        closeMediaSockets();
    }
    // The client goes, and the board hears "bye", once the window's capture has stopped: a capture
    // still running would feed a track that is gone.
    auto afterStop = [client = std::move(client_), sayBye]() mutable {
        if (std::shared_ptr<RTCClient> ending = std::move(client))
            ending->disconnect();
        if (sayBye)
            sendBye();
    };
    if (window_.endCapture)
        window_.endCapture(std::move(afterStop));
    else
        afterStop();
}

} // namespace lc
