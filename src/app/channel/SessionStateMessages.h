#pragma once

// The board's messages about the running session: capture parameters, sound, display, screen size,
// key presses, stream ends, screenshot answers, annotation prompts and the do-not-disturb,
// synchronisation and BYOM switches.

#include <QString>

#include <functional>

namespace lc {

class IncomingMessage;
class MessageRoutes;
struct IncomingServices;

class SessionStateMessages {
public:
    explicit SessionStateMessages(IncomingServices& services) : services_(services) {}

    // Every type of this group; a "byom" message other than a status goes to `passOn`.
    void registerRoutes(MessageRoutes& routes, const std::function<void(const IncomingMessage&)>& passOn);

    void handleCast(const IncomingMessage& message);
    void handleAudio(const IncomingMessage& message);
    void handleClient(const IncomingMessage& message);
    void handleHost(const IncomingMessage& message);
    void handleKeyboard(const IncomingMessage& message);
    void handleStopCall(const IncomingMessage& message);
    void handleCallback(const IncomingMessage& message);
    void handleAnnotation(const IncomingMessage& message);
    void handleClearAnnotation(const IncomingMessage& message);
    void handleDoNotDisturb(const IncomingMessage& message);
    void handleSynchronize(const IncomingMessage& message);
    // A "byom" message whose "action" is "status".
    void handleByomStatus(const IncomingMessage& message);

    // {"type":"byom","action": action}.
    void sendBYOM(const QString& action);

private:
    void screenshotFailed();

    IncomingServices& services_;
};

} // namespace lc
