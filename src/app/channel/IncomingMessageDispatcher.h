#pragma once

// Every line the board sends (other than "ack") ends here, on the main queue, one at a time in arrival
// order. The line becomes a message, its "type" (and for some types its "cmd" or "action") picks the
// handler from the routes that each group of messages registered, and the handler records what the
// message says in the state store and announces it with notifications. Types no group registered reach
// the windows whole as "ReceiveSocketMessage". Malformed input is logged and dropped.

#include "app/channel/CastAndMediaMessages.h"
#include "app/channel/HostControllerMessages.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/MessageRoutes.h"
#include "app/channel/SessionStateMessages.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace lc {

class IncomingMessage;

class IncomingMessageDispatcher {
public:
    explicit IncomingMessageDispatcher(IncomingServices services);
    IncomingMessageDispatcher(const IncomingMessageDispatcher&) = delete;
    IncomingMessageDispatcher& operator=(const IncomingMessageDispatcher&) = delete;

    void handle(const QString& line);
    // A line as the board sent it, in UTF-8.
    void handle(const QByteArray& line) { handleLine(line); }
    void handleLine(QByteArrayView line);
    // `bytes`: the length of the line it was read from, for the log.
    void handleMessage(const QJsonObject& message, qsizetype bytes);

    const IncomingServices& services() const { return *services_; }
    HostControllerMessages& hostController() { return hostController_; }
    // The types that have a handler here.
    QStringList routedTypes() const { return routes_.types(); }

private:
    // The board's replies during the handshake.
    void handleHostInfo(const IncomingMessage& message);
    void handleAuthentication(const IncomingMessage& message);
    void handlePasswordResponse(const IncomingMessage& message);
    void handleForbid(const IncomingMessage& message);
    // Before the board admitted this computer only the handshake's replies count; others are logged
    // and dropped here.
    bool isActedOn(const QString& type) const;
    static void passOn(const IncomingMessage& message);
    // A message of a type no handler takes, for the windows; read in full only when one of them takes it.
    static void passOnLine(const QString& type, QByteArrayView line);
    // The whole reading, for lines the quick look leaves undecided.
    void handleInFull(QByteArrayView line);
    // The type's text as a string; the last one is kept, as the board sends runs of one type.
    const QString& typeNamed(QByteArrayView bytes);

    // Shared with the handlers, which keep a reference; never moves.
    std::unique_ptr<IncomingServices> services_;
    SessionStateMessages sessionState_;
    HostControllerMessages hostController_;
    CastAndMediaMessages castAndMedia_;
    MessageRoutes routes_;
    QByteArray lastTypeBytes_;
    QString lastType_;
};

} // namespace lc
