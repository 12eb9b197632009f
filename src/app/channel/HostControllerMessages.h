#pragma once

// The board's "hostController" messages: requests for the moderator role, its answers, the client list
// and its changes, layout changes, and the moderator disconnecting this computer.

#include <QJsonArray>
#include <QString>

namespace lc {

class IncomingMessage;
class MessageRoutes;
struct Device;
struct IncomingServices;

class HostControllerMessages {
public:
    explicit HostControllerMessages(IncomingServices& services) : services_(services) {}

    // "hostController", by its "cmd".
    void registerRoutes(MessageRoutes& routes);
    // When `device` describes this computer, copies its rights into the state store.
    void applyClientStatus(const Device& device);

private:
    void handleTransfer(const IncomingMessage& message);
    void handleApprove(const IncomingMessage& message);
    void handleClientRefresh(const IncomingMessage& message);
    void handleHostRefresh(const IncomingMessage& message);
    void handleDisconnect(const IncomingMessage& message);
    // Layout fields common to "approve" and "hostRefresh".
    void readSplitLayout(const IncomingMessage& message);
    // Replaces the client list whole; false (logged) when any element does not decode.
    bool storeClientList(const QJsonArray& list);
    // The same for the list under "list" of a line read flat, when it is one of flat objects that all
    // decode: read from its text, without a JSON document. False changes nothing: the list is then for
    // the full reader, which explains what it refuses.
    bool storeFlatClientList(const IncomingMessage& message);
    void setAnnotationEnable(bool enabled);
    void setTouchEnable(bool enabled);

    IncomingServices& services_;
};

} // namespace lc
