#include "app/channel/DownloadCanceller.h"
#include "app/channel/IncomingMessageDispatcher.h"
#include "app/channel/SocketManager.h"

namespace lc {

IncomingServices SocketManager::defaultIncomingServices()
{
    SocketManager& session = *this;
    IncomingServices services = applicationServices_ ? *applicationServices_ : IncomingServices::applicationDefaults();
    services.markHostInfoReceived = [&session] { session.hasReceivedHostInfo = true; };
    services.markBoardMessageReceived = [&session] { session.hasReceivedIFPMessage = true; };
    services.stopConnecting = [&session] { session.isConnecting = false; };
    services.stopHandshakeTimer = [&session] { session.stopHandshakeTimer(); };
    services.setClientScreenWidth = [&session](double width) { session.clientScreenWidth = width; };
    services.setClientScreenHeight = [&session](double height) { session.clientScreenHeight = height; };
    services.setHostSupportShareMedia = [](bool supported) { isHostSupportShareMedia = supported; };
    services.clearSocketConnected = [&session] { session.isSocketConnected = false; };
    services.disconnect = [&session] { session.disconnect(); };
    services.send = [&session](const QJsonObject& message) { session.send(message); };
    services.sendClientInfo = [&session] { session.sendClientInfo(); };
    services.isAutoReconnect = [] { return isAutoReconnect.load(); };
    return services;
}

void SocketManager::handle(const QString& line)
{
    if (!incoming_)
        incoming_ = std::make_unique<IncomingMessageDispatcher>(defaultIncomingServices());
    incoming_->handle(line);
}

void SocketManager::setApplicationServices(IncomingServices services)
{
    applicationServices_ = std::move(services);
    incoming_.reset();
}

void SocketManager::setIncomingServices(IncomingServices services)
{
    incoming_ = std::make_unique<IncomingMessageDispatcher>(std::move(services));
}

} // namespace lc
