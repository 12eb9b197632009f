#pragma once

// The one place through which the application starts and stops the board's camera and microphone on
// this computer. It tells the board to stop sending, reacts to the board's "byom" errors and stops
// everything when the session with the board is lost. Lives from first use to the end of the process;
// main thread only.

#include "app/byom/BYOMAudioManager.h"
#include "app/byom/BYOMCameraManager.h"

#include <QJsonObject>
#include <QObject>

#include <functional>

namespace lc {

class BYOMManager : public QObject {
    Q_OBJECT
public:
    // What the manager reaches above its floor; the shell fills it.
    struct Environment {
        // Whether the main window shows the BYOM window now.
        std::function<bool()> isBYOMWindowShown;
        // The alert of a medium the board could not give (an empty title, one button).
        std::function<void(const QString& description)> showAlert;
    };
    static Environment& environment();

    static BYOMManager& shared();

    BYOMCameraManager& cameraManager;
    BYOMAudioManager& audioManager;

    void startMirror();
    void stopMirror();
    void startCamera();
    void stopCamera();
    void startAudio();
    void stopAudio();
    bool isRunning() const { return cameraManager.isRunning() || audioManager.isRunning(); }

    // The board's message (observer of "ReceiveSocketMessage").
    void handle(const QVariantMap& message);
    // The session with the board is lost (observer of "heartbeatDisconnected").
    void heartbeatDisconnected();

private:
    BYOMManager();
    void send(const QJsonObject& message);
};

} // namespace lc
