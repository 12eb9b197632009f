// The camera extension process: publishes the provider's devices and serves clients until it is told to stop.

#include "camera-extension/VexaCameraProviderSource.h"
#include "platform/cmio/CameraPublication.h"
#include "platform/cmio/CameraSocket.h"
#include "platform/cmio/ExtensionFramework.h"
#include "platform/cmio/ProviderService.h"
#include "platform/foundation/Log.h"

#include <csignal>
#include <memory>

namespace {

// The camera's name in PipeWire, which programs pick it by; "Lumacaster 2 Camera" is what they show.
constexpr const char* kPipeWireNodeName = "lumacaster2_camera";

} // namespace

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

    // Meeting programs reach the camera through PipeWire, and through a loopback video device if there is one.
    lc::cmio::CameraPublication publication(*framework,
        {lc::VexaCameraProviderSource::kCameraName, kPipeWireNodeName, lc::cameraDeviceSource::kWidth,
            lc::cameraDeviceSource::kHeight, 30},
        std::make_unique<lc::cmio::LinuxVideoDevices>());
    if (!publication.start(&error))
        LC_LOG_ERROR("[CameraExtension] the camera is not published: {}", error);

    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    LC_LOG_INFO("[CameraExtension] stopping on signal {}", signalNumber);
    publication.stop();
    service.stop();
    framework.reset();
    providerSource.reset();
    return 0;
}
