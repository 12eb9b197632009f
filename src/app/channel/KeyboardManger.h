#pragma once

// Carries key presses between this computer and the board.
//
// Outgoing: between start() and stop() (the board view's touch control), the desktop's key tap reports
// every key typed here, and each one the board has a name for goes out as {"type":"keyboard",
// "action": name}. A modifier pressed and released with no other key in between goes out on its own
// at the release; a modifier used with a key sends only the combined name, or nothing when the board has
// none (Shift+A, Alt+E, anything typed while Caps Lock is on). The keys still reach the window they
// were typed into.
//
// Incoming: simulateKey() presses and releases the named key here, with Shift or Control held where
// the name says so. The board may type here only during a reverse-control session; the handler of the
// board's message checks that before it calls.
//
// What the user types is private: no key name or key code is ever logged.

#include "app/channel/KeySimulator.h"
#include "app/channel/VirtualKey.h"

#include "platform/input/InputInjector.h"
#include "platform/input/KeyTap.h"

#include <QJsonObject>
#include <QObject>

#include <deque>
#include <functional>

namespace lc {

class KeyboardManger final : public KeySimulator {
public:
    using Sender = std::function<void(const QJsonObject& message)>;

    // Sends through SocketManager::shared(); its tap and injector come from the shell.
    static KeyboardManger& shared();

    explicit KeyboardManger(Sender send);
    ~KeyboardManger() override;
    KeyboardManger(const KeyboardManger&) = delete;
    KeyboardManger& operator=(const KeyboardManger&) = delete;

    // Main thread, before first use; both outlive this object. Either may be null (no such desktop).
    void setInput(KeyTap* tap, InputInjector* injector);

    // Main thread. Starting while forwarding changes nothing: one tap, each key sent once.
    void start();
    // Main thread. Safe when not started.
    void stop();
    bool isForwarding() const;

    // Any thread: the key is pressed on the main queue. A name outside the vocabulary (letter case
    // counts) does nothing.
    void simulateKey(const QString& name) override;

    // The tap's two kinds of event (main thread).
    void handleKeyDownEvent(KeySym key, KeyModifiers flags);
    void handleFlagsChangedEvent(KeySym key, KeyModifiers flags);

    // The flags of the last modifier change that left a modifier down, while no other key has been
    // pressed since; 0 otherwise.
    KeyModifiers needPressFlags = 0;

private:
    struct Echo {
        KeyTapEvent::Kind kind;
        KeySym key;
    };

    void handleTapEvent(const KeyTapEvent& event);
    void postKeyPress(VirtualKeyMapping mapping);
    void sendKey(VirtualKey key);
    // The tap sees the keys posted here too; they are the board's own and must not go back to it.
    bool isOwnEcho(const KeyTapEvent& event);

    Sender send_;
    KeyTap* tap_ = nullptr;
    InputInjector* injector_ = nullptr;
    std::deque<Echo> echoes_;
    // A key went down while modifiers were held: letting them go one by one is then no lone press.
    bool modifiersUsed_ = false;
    bool reportedNoTap_ = false;
    bool reportedNoInjector_ = false;
    // Presses queued on the main queue go with this object.
    QObject context_;
};

} // namespace lc
