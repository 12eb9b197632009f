#include "app/byom/BYOMManager.h"
#include "app/byom/BYOMSettingViewController.h"
#include "app/byom/CameraExtensionLauncher.h"
#include "app/byom/VexaCamera.h"
#include "app/boardview/RTCPlayer.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/SocketManager.h"
#include "app/home/HomeViewController.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/shell/ApplicationSheets.h"
#include "app/shell/ApplicationWiring.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"

#include <QMainWindow>

namespace lc {
namespace {

// Ports of the board's camera and microphone WebSockets that a profile sets in place of the usual ones.
constexpr const char* kBoardCameraPortKey = "boardCameraPort";
constexpr const char* kBoardMicrophonePortKey = "boardMicrophonePort";

} // namespace

void wireBYOM(IncomingServices& services)
{
    // Made now, so that it follows the board's "byom" errors and the session's loss from the start.
    BYOMManager& byom = BYOMManager::shared();
    services.isBYOMRunning = [] { return BYOMManager::shared().isRunning(); };
    services.stopBYOM = [] { BYOMManager::shared().stopMirror(); };

    HomeViewController::Environment& home = HomeViewController::environment();
    home.isBYOMCameraRunning = [] { return BYOMManager::shared().cameraManager.isRunning(); };
    home.isBYOMAudioRunning = [] { return BYOMManager::shared().audioManager.isRunning(); };
    home.startBYOMCamera = [] { BYOMManager::shared().startCamera(); };
    home.startBYOMAudio = [] { BYOMManager::shared().startAudio(); };
    home.stopBYOM = [] { BYOMManager::shared().stopMirror(); };

    BYOMManager::Environment& manager = BYOMManager::environment();
    manager.isBYOMWindowShown = [] {
        QMainWindow* window = mainWindow();
        return window && qobject_cast<BYOMSettingViewController*>(window->centralWidget()) != nullptr;
    };
    manager.showAlert = [](const QString& description) {
        applicationSheets().showAlert(QString(), description, AlertType::alert, RequestType::alert);
    };

    BYOMSettingViewController::Environment& window = BYOMSettingViewController::environment();
    // The page scrolls inside the window's one size where it is taller.
    window.dressWindow = [](QWidget* page, QPushButton* back, int) {
        return ModeratorSession::dressWindow(page, QStringLiteral("BYOMViewTitle"), {back}, {});
    };
    window.makeHomePage = []() -> QWidget* { return new HomeViewController; };

    // The board's screen over WebRTC is offered as the virtual camera too, through the same client.
    RTCPlayer::virtualCamera() = {
        .start = [] { VexaCamera::shared().start(); },
        .stopPolling = [] { VexaCamera::shared().stopPolling(); },
        .send = [](const PixelBuffer& picture) { VexaCamera::shared().sendQueue(picture); },
    };

    // The virtual camera asks for the extension when it cannot find the camera; once started, it looks again.
    VexaCamera::environment().activateExtension = [] { return CameraExtensionLauncher::shared().activate(); };
    CameraExtensionLauncher::environment().started = [] { VexaCamera::shared().activationCompleted(); };

    for (auto [key, field] : {std::pair{kBoardCameraPortKey, &SocketManager::MediaPorts::cameraWebSocket},
                              std::pair{kBoardMicrophonePortKey, &SocketManager::MediaPorts::audioWebSocket}}) {
        if (const std::optional<quint16> port = storedPort(key)) {
            SocketManager::shared().mediaPorts.*field = *port;
            LC_LOG_INFO("[ApplicationWiring] {} {}", key, *port);
        }
    }
    Q_UNUSED(byom);
}

} // namespace lc
