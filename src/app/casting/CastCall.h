#pragma once

// The call of a cast window with the board, from the moderator's approval to its end. The board
// chooses the transport by its next message: "ready" or "offer" starts a WebRTC client whose offer,
// answer and candidates go back and forth as control messages; "startCallTcp" starts the window's
// capture for raw H.264 and sound on the board's two TCP media sockets; should the board close those
// (or stop reading them), the capture stops there. The end stops the window's capture, closes the
// media sockets and says "bye" once when the call had begun. Where the call
// stands, and what each move carries out, is ScreenCastMachine's. The screen windows and the camera
// window each hold one and give it only what they do their own way: their capture. Main thread.

#include "app/casting/CastAudioDefaults.h"
#include "app/casting/CastClientReports.h"
#include "app/casting/ScreenCastStage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;

namespace lc {

class RTCClient;
class ReverseControlSession;

class CastCall : public CastCallHost {
public:
    // From the board's "startCallTcp" to the end of the home page's wait for the window.
    static constexpr Duration kTcpReadyDelay{1000};

    // What the window does its own way.
    struct Window {
        // The window: the call's reports and timers end with it.
        QObject* context = nullptr;
        const char* logTag = "";
        // How the "[Category]" log lines name the window: "screen", "camera".
        const char* name = "";
        // While the transport is up, the board's touches and keys may act on this computer.
        bool boardControlsPointer = false;
        // The offer goes to the board with the fixed H.264 profile line (the screen casts); otherwise as
        // the client made it.
        bool fixesOfferProfile = false;
        // A new WebRTC client made its video source: the window's capturer feeds it.
        std::function<void(const std::shared_ptr<VideoSource>& source)> didCreateVideoSource;
        // The board chose the TCP path: the window starts capturing and encoding for the media sockets;
        // false when nothing could be captured (the sockets then stay closed).
        std::function<bool()> startTcpCapture;
        // Stops every capture of the window and runs `afterStop` once, at once or when the last of it
        // has stopped.
        std::function<void(std::function<void()> afterStop)> endCapture;
    };

    explicit CastCall(Window window);
    ~CastCall() override;
    CastCall(const CastCall&) = delete;
    CastCall& operator=(const CastCall&) = delete;

    // The moderator approved; the window sends "startCall".
    void approve();
    // The board's call messages ("ready", "offer", "answer", "candidate", "startCallTcp"); false for any
    // other message. A malformed one, or a call before the approval, is dropped.
    bool handle(const QVariantMap& message);
    // The window's TCP capture starts over (on another camera): it gets the media sockets anew.
    void restartTcpPath();
    // The end: the capture stops, the media sockets close, "bye" goes out once when the call had begun,
    // the home page stops waiting and the user's sound devices come back. Later calls do nothing.
    void close();

    // The cast's sound is what the virtual speakers play (the screen casts); close() switches back.
    void switchToVirtualSpeakers();

    ScreenCastStage stage() const { return machine_.stage(); }
    // The board's touches become pointer events only now.
    bool acceptsTouches() const { return machine_.acceptsTouches(); }
    bool hasReverseControl() const { return reverseControl_ != nullptr; }
    const std::shared_ptr<RTCClient>& client() const { return client_; }
    bool isTcpPathRunning() const { return tcpPathRunning_; }

private:
    // CastCallHost: the reports of the current client, on the main thread.
    void didCreateVideoSource(const std::shared_ptr<VideoSource>& source) override;
    void didChangeConnectionState(int state) override;
    void sendSignal(const QJsonObject& message) override;
    const RTCClient* currentClient() const override { return client_.get(); }
    const char* logTag() const override { return window_.logTag; }

    void carryOut(ScreenCastEffects effects);
    void startTcpPath();
    void startTcpCapture();
    void mediaSocketLost();
    void endCapture(bool sayBye);

    Window window_;
    ScreenCastMachine machine_;
    CastAudioDefaults audioDefaults_;
    std::shared_ptr<RTCClient> client_;
    std::shared_ptr<CastClientReports> reports_;
    std::unique_ptr<ReverseControlSession> reverseControl_;
    bool tcpPathRunning_ = false;
    Observations tcpObservations_;
};

} // namespace lc
