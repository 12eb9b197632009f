#include "app/update/UpdateEnvironment.h"

#include "app/channel/SocketManager.h"
#include "app/core/ConnectivityProbe.h"
#include "platform/foundation/Log.h"
#include "platform/system/FileRevealer.h"
#include "platform/system/UserAccount.h"

#include <QCoreApplication>

namespace lc {

UpdateEnvironment& UpdateEnvironment::shared()
{
    static UpdateEnvironment environment = defaults();
    return environment;
}

UpdateEnvironment UpdateEnvironment::defaults()
{
    UpdateEnvironment environment;
    environment.showAlert = [](const QString&, const QString& description, AlertType, RequestType) {
        LC_LOG_WARN("[Update] no alert presenter: {}", description);
    };
    environment.showOTACheckingSheet = [] { LC_LOG_WARN("[Update] no presenter for the checking sheet"); };
    environment.showDownloadSheet = [] { LC_LOG_WARN("[Update] no presenter for the download sheet"); };
    environment.checkInternetConnection = [](std::function<void()> online, std::function<void()> offline) {
        ConnectivityProbe::checkInternetConnection(std::move(online), std::move(offline));
    };
    environment.isCurrentUserAdmin = [] { return UserAccount::isCurrentUserAdmin(); };
    environment.revealer = FileRevealer::create();
    // exit(), not quit(): quit() is given up when a window refuses to close, and the download sheet does.
    environment.terminate = [] { QCoreApplication::exit(0); };
    environment.settleConnectionAttempt = [] {
        SocketManager& socket = SocketManager::shared();
        if (socket.isConnecting())
            socket.advance(ConnectionEvent::attemptSettled);
    };
    return environment;
}

} // namespace lc
