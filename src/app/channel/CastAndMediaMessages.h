#pragma once

// The board's "castRequest" (another client asks the moderator to cast, or the moderator answers this
// computer), "playMedia" (which playlist item the board shows) and "shareMedia" (the files the board
// shares, or their withdrawal).

namespace lc {

class IncomingMessage;
class MessageRoutes;
struct IncomingServices;

class CastAndMediaMessages {
public:
    explicit CastAndMediaMessages(IncomingServices& services) : services_(services) {}

    // "castRequest" and "shareMedia" by their "cmd", "playMedia" whole.
    void registerRoutes(MessageRoutes& routes);

private:
    void handleCastRequest(const IncomingMessage& message);
    void handlePlayMedia(const IncomingMessage& message);
    void handleCastResponse(const IncomingMessage& message);
    void enableSharedMedia(const IncomingMessage& message);
    void disableSharedMedia();

    IncomingServices& services_;
};

} // namespace lc
