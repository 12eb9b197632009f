// The camera extension process: publishes the provider's devices and serves clients until it is told to stop.

#include "camera-extension/VexaCameraProviderSource.h"
#include "platform/cmio/CameraSocket.h"
#include "platform/cmio/ExtensionFramework.h"
#include "platform/cmio/ProviderService.h"
#include "platform/foundation/Log.h"

#include <csignal>
#include <memory>

int main()
{
    // Termination signals are taken by sigwait() below; every thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, signalNumber);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The console only: a service manager keeps what a background process writes there.
    lc::Log::setupConsoleOnly();
    lc::Log::logger().set_level(spdlog::level::info);

    // The provider outlives the framework, which calls into it until it is gone.
    auto providerSource = std::make_unique<lc::VexaCameraProviderSource>(nullptr);
    auto framework = std::make_unique<lc::cmio::ExtensionFramework>();
    framework->startService(providerSource->provider);

    QString error;
    const QString runtime = lc::cmio::CameraSocket::runtimeDirectory(&error);
    if (runtime.isEmpty()) {
        LC_LOG_ERROR("[CameraExtension] cannot serve clients: {}", error);
        return 1;
    }
    lc::cmio::ProviderService service(*framework, runtime + "/" + lc::cmio::CameraSocket::kSocketName,
        runtime + "/" + lc::cmio::CameraSocket::kLockName);
    if (!service.start(&error)) {
        LC_LOG_ERROR("[CameraExtension] cannot serve clients: {}", error);
        return 1;
    }

    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    LC_LOG_INFO("[CameraExtension] stopping on signal {}", signalNumber);
    service.stop();
    framework.reset();
    providerSource.reset();
    return 0;
}
