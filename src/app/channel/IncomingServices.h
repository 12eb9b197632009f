#pragma once

// What the handlers of the board's messages act on besides the state store: the session they belong
// to and the parts of the application that show sheets, download, cast and press keys. Production
// wiring comes from forSession(); tests replace any entry with a recording double.

#include "app/channel/ConnectionStateMachine.h"
#include "app/core/CaptureSettings.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace lc {

class KeySimulator;

// The capture parameters the board asks for with its "cast" message.
struct CaptureParameters {
    double scale = kDefaultCaptureScale;
    int fps = kDefaultCaptureFPS;
    int maximumBitrate = kDefaultMaximumBitrate; // bit/s
    int minimumBitrate = kDefaultMinimumBitrate; // bit/s

    bool operator==(const CaptureParameters&) const = default;
};

struct IncomingServices {
    // The session (main queue). What the board's messages mean for the connection goes through its
    // state machine.
    std::function<void(ConnectionEvent)> advanceConnection;
    std::function<bool()> isAutoReconnect;
    // The board's "hostInfo" admitted this computer to the session; until then only the handshake's
    // messages are acted on. Empty: every message is (the handlers' own tests).
    std::function<bool()> isAdmitted;
    std::function<void(double)> setClientScreenWidth;
    std::function<void(double)> setClientScreenHeight;
    std::function<void(bool)> setHostSupportShareMedia;
    std::function<void()> sendClientInfo;
    std::function<void()> disconnect;
    std::function<void(const QJsonObject&)> send;

    // The application.
    std::function<QString()> sessionIdentifier;
    std::function<void()> showPasswordSheet;
    std::function<void()> showAskPermission;
    std::function<void()> showAskCastPermission;
    std::function<void()> showClearAnnotationAlert;
    std::function<void()> showDownloadMediaFailedAlert;
    // Disconnects and tells the user which side needs an update.
    std::function<void(qint64 boardMatchCode)> checkMatchCode;
    std::function<void(const QString& url)> downloadScreenshot;
    // Shows an already localized text.
    std::function<void(const QString& text)> showToast;
    std::function<void()> cancelAllDownloads;
    std::function<bool()> isBYOMRunning;
    std::function<void()> stopBYOM;
    std::function<CaptureParameters()> captureParameters;
    std::function<void(const CaptureParameters&)> setCaptureParameters;
    std::function<void(bool)> setHostAudioEnabled;
    // Whether the user handed control of this computer to the board.
    std::function<bool()> isReverseControlActive;
    KeySimulator* keySimulator = nullptr;

    // The application's parts that exist; the rest log that they are missing. Session entries are empty.
    static IncomingServices applicationDefaults();
};

// Posts on the default centre, without object.
void postNotification(const char* name, const QVariantMap& userInfo = {});

} // namespace lc
