#include "app/channel/DownloadCanceller.h"
#include "platform/foundation/MainQueue.h"
#include "app/channel/IncomingMessageDispatcher.h"
#include "app/channel/SocketManager.h"

namespace lc {

IncomingServices SocketManager::defaultIncomingServices()
{
    SocketManager& session = *this;
    IncomingServices services = applicationServices_ ? *applicationServices_ : IncomingServices::applicationDefaults();
    services.advanceConnection = [&session](ConnectionEvent event) { session.advance(event); };
    services.isAutoReconnect = [&session] { return session.isAutoReconnect(); };
    services.isAdmitted = [&session] { return session.isAdmitted(); };
    services.setClientScreenWidth = [&session](double width) { session.clientScreenWidth = width; };
    services.setClientScreenHeight = [&session](double height) { session.clientScreenHeight = height; };
    services.setHostSupportShareMedia = [](bool supported) { isHostSupportShareMedia = supported; };
    services.disconnect = [&session] { session.disconnect(); };
    services.send = [&session](const QJsonObject& message) { session.send(message); };
    services.sendClientInfo = [&session] { session.sendClientInfo(); };
    return services;
}

void SocketManager::handle(const QString& line)
{
    LC_ASSERT_MAIN_THREAD();
    if (!incoming_)
        incoming_ = std::make_unique<IncomingMessageDispatcher>(defaultIncomingServices());
    incoming_->handle(line);
}

void SocketManager::setApplicationServices(IncomingServices services)
{
    LC_ASSERT_MAIN_THREAD();
    applicationServices_ = std::move(services);
    incoming_.reset();
}

void SocketManager::setIncomingServices(IncomingServices services)
{
    incoming_ = std::make_unique<IncomingMessageDispatcher>(std::move(services));
}

} // namespace lc
