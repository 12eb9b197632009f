// SocketManager: the keepalive "hi", the heartbeat, the handshake watch, and what the state store learns of
// the board we joined or lost.

#include "app/channel/SocketManager.h"

#include "app/channel/DownloadCanceller.h"
#include "app/channel/MessageVocabulary.h"
#include "app/core/HomeManger.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace lc {
namespace {

Duration seconds(double value)
{
    return Duration(qRound64(value * 1000.0));
}

} // namespace

void SocketManager::startHeartbeat()
{
    LC_ASSERT_MAIN_THREAD();
    sendHiTimer_ = std::make_unique<Timer>();
    sendHiTimer_->start(seconds(sendHiInterval), true, [this] { sendHi(); });
    heartbeatTimer_ = std::make_unique<Timer>();
    heartbeatTimer_->start(seconds(heartbeatInterval), true, [this] { heartbeat(); });
}

void SocketManager::sendHi()
{
    // The "hi" belongs to the connection that was current when it was due: one given up in the meantime
    // gets no "hi" and reports nothing.
    auto write = [this, due = client()] {
        const auto current = client();
        if (due && due != current)
            return;
        LC_LOG_DEBUG("[SocketManager] send hi");
        std::weak_ptr<SocketConnection> weakClient = current;
        const QString hi = QString::fromLatin1(kKeepaliveLine.data(), static_cast<qsizetype>(kKeepaliveLine.size()));
        sendTextVia(current, hi, [this, weakClient](const Result& result) {
            if (result.isSuccess())
                return;
            LC_LOG_INFO("[SocketManager] send hi failure");
            onMain([this, weakClient] {
                const auto failed = weakClient.lock();
                if (!failed || client() != failed)
                    return;
                advance(ConnectionEvent::hiFailed);
            });
        });
    };
    if (writeQueue_.isCurrent())
        write();
    else
        writeQueue_.async(std::move(write));
}

void SocketManager::heartbeat()
{
    LC_ASSERT_MAIN_THREAD();
    const bool lost = !client() || !isSocketConnected();
    if (lost)
        LC_LOG_DEBUG("[SocketManager] not get ack");
    advance(ConnectionEvent::heartbeatDue);
}

void SocketManager::startHandshakeTimer()
{
    handshakeTimer_ = std::make_unique<Timer>();
    handshakeTimer_->start(seconds(handshakeTimeout), false, [this] { handshakeTimedOut(); });
}

void SocketManager::handshakeTimedOut()
{
    LC_ASSERT_MAIN_THREAD();
    handshakeTimer_.reset();
    advance(ConnectionEvent::handshakeTimedOut);
}

void SocketManager::noteConnectedBoard(const QString& host)
{
    HomeManger& home = HomeManger::shared();
    home.hostName.clear();
    home.hostIP = host;
    home.lastIP = host;
}

void SocketManager::noteLostBoard()
{
    HomeManger& home = HomeManger::shared();
    // The home window reopens this feature after reconnecting.
    home.lastFeature = home.activeFeature;
    if (!home.isDownloading)
        return;
    if (downloadCanceller_)
        downloadCanceller_->cancelAll();
    home.isDownloading = false;
    home.hasDownloadFailedDuringDisconnect = true;
    LC_LOG_INFO("[SocketManager] Downloads cancelled due to heartbeat failure");
}

} // namespace lc
