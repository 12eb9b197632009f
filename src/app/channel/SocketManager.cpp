#include "app/channel/SocketManager.h"

#include "app/channel/DownloadCanceller.h"
#include "app/channel/IncomingMessageDispatcher.h"
#include "app/channel/LineFramer.h"
#include "app/channel/MediaURLProtection.h"
#include "app/channel/MessageVocabulary.h"
#include "app/core/HomeManger.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/NetworkRoute.h"
#include "platform/network/TcpConnection.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringEncoder>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace lc {
namespace {

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

// Outgoing messages can carry a password: logs name the message, never its content.
QString logSummary(const QString& text)
{
    const QString type = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String(kTypeKey)).toString();
    return QStringLiteral("type=%1 (%2 bytes)").arg(type.isEmpty() ? QStringLiteral("?") : type).arg(text.size());
}

std::optional<QByteArray> encodeLine(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    bytes.append(kLineTerminator);
    return bytes;
}

// What the lines of one connection waiting for the main queue hold, and whether its reading is paused
// for them. The network queue adds, the main queue takes off; both decide under one lock, so a pause is
// always followed by its resume.
class LineBacklog {
public:
    // Queued lines in memory: the read they are views of, the lines joined across reads (and the room
    // reserved for both) and the bookkeeping around each.
    static qint64 cost(const QByteArray& read, const QByteArray& joined, std::size_t count)
    {
        const auto held = [](const QByteArray& bytes) { return std::max(bytes.size(), bytes.capacity()); };
        return held(read) + held(joined) + 24 * static_cast<qint64>(count);
    }

    // True when reading is to pause now.
    bool queued(qint64 bytes)
    {
        std::lock_guard lock(mutex_);
        bytes_ += bytes;
        if (paused_ || bytes_ <= SocketManager::kLineBacklogBytes)
            return false;
        paused_ = true;
        return true;
    }

    // True when reading is to resume now.
    bool handled(qint64 bytes)
    {
        std::lock_guard lock(mutex_);
        bytes_ -= bytes;
        if (!paused_ || bytes_ > SocketManager::kLineBacklogBytes / 4)
            return false;
        paused_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    qint64 bytes_ = 0;
    bool paused_ = false;
};

// The default line handler, told apart from a test's own: lines for it skip the trip through QString.
struct DispatchLine {
    SocketManager* session;
    void operator()(const QString& line) const { session->handle(line); }
};

const char* describe(LineFramer::Drop reason)
{
    return reason == LineFramer::Drop::tooLong ? "too long" : "not valid UTF-8";
}

} // namespace

SocketManager& SocketManager::shared()
{
    // Lives until the process ends; the connection it owns does not: it is closed, and its thread ended,
    // while the application object is being destroyed, before the toolkit it runs on goes.
    static SocketManager* instance = [] {
        qAddPostRoutine([] { SocketManager::shared().finishBeforeExit(); });
        return new SocketManager;
    }();
    return *instance;
}

SocketManager::SocketManager() : context_(std::make_unique<QObject>())
{
    // The session's queued work runs on the main thread whichever thread made the session first.
    if (QCoreApplication* app = QCoreApplication::instance())
        context_->moveToThread(app->thread());
    // A write to a socket the board has closed must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    lineHandler_ = DispatchLine{this};
    setUrlProtector([](const QString& url, qint64 compatCode) { return encryptURL(url, compatCode); });
}

SocketManager::~SocketManager()
{
    stopPlayMediaTransfers();
    writeQueue_.sync([] {});
    closeConnection();
}

void SocketManager::onMain(std::function<void()> work)
{
    MainQueue::async(context_.get(), std::move(work));
}

std::shared_ptr<SocketConnection> SocketManager::client() const
{
    std::lock_guard lock(clientMutex_);
    return client_;
}

void SocketManager::setLineHandler(LineHandler handler)
{
    lineHandler_ = std::move(handler);
}

void SocketManager::setDownloadCanceller(DownloadCanceller* canceller)
{
    downloadCanceller_ = canceller;
}

void SocketManager::postConnectFailed()
{
    post(kSocketConnectFailed);
    post(kCloseCastView);
}

void SocketManager::advance(ConnectionEvent event)
{
    LC_ASSERT_MAIN_THREAD();
    const ConnectionStep before = machine_.step();
    const ConnectionTransition transition = machine_.advance(event);
    const ConnectionStep after = machine_.step();
    if (before != after)
        LC_LOG_DEBUG("[SocketManager] {}: {} -> {}", describe(event), describe(before), describe(after));
    perform(transition);
}

void SocketManager::perform(const ConnectionTransition& transition)
{
    const ConnectionEffects effects = transition.effects;
    if (effects.testFlag(ConnectionEffect::logHandshakeReason) && transition.stall) {
        static constexpr const char* kReasons[] = {kReasonNoAck, kReasonNoBoardMessage, kReasonClientInfoNotSent,
                                                   kReasonNoHostInfo};
        LC_LOG_INFO("[SocketManager] handshake timeout - {}", kReasons[static_cast<int>(*transition.stall)]);
    }
    if (effects.testFlag(ConnectionEffect::noteLostBoard))
        noteLostBoard();
    if (effects.testFlag(ConnectionEffect::closeConnection))
        closeConnection();
    if (effects.testFlag(ConnectionEffect::noteConnectedBoard))
        noteConnectedBoard(clientIp.value_or(QString()));
    if (effects.testFlag(ConnectionEffect::startKeepalive))
        startHeartbeat();
    if (effects.testFlag(ConnectionEffect::startReading))
        startReadingQueue();
    if (effects.testFlag(ConnectionEffect::startHandshakeWatch) || effects.testFlag(ConnectionEffect::restartHandshakeWatch))
        startHandshakeTimer();
    if (effects.testFlag(ConnectionEffect::stopHandshakeWatch))
        handshakeTimer_.reset();
    if (effects.testFlag(ConnectionEffect::stopKeepalive)) {
        sendHiTimer_.reset();
        heartbeatTimer_.reset();
    }
    if (effects.testFlag(ConnectionEffect::reportHeartbeatFailed)) {
        post(kHeartbeatFailed);
        post(kCloseCastView);
    }
    if (effects.testFlag(ConnectionEffect::reportConnectFailed))
        postConnectFailed();
}

void SocketManager::connectTo(const QString& host, int port, const QString& name)
{
    if (!MainQueue::isCurrent()) {
        // The whole attempt moves to the main queue, so that its disconnect cannot overtake it.
        onMain([this, host, port, name] { connectTo(host, port, name); });
        return;
    }
    disconnect();
    auto attempt = std::make_shared<SocketConnection>();
    {
        std::lock_guard lock(clientMutex_);
        client_ = attempt;
        clientChanges_.fetch_add(1, std::memory_order_relaxed);
    }
    advance(ConnectionEvent::connectStarted);
    if (port < 0 || port > 65535) {
        LC_LOG_ERROR("[SocketManager] port {} out of range", port);
        onMain([this, attempt, host, name] {
            connectOutcome(attempt, Result::failure(SocketError::queryFailed), host, 0, name);
        });
        return;
    }
    const auto port16 = static_cast<quint16>(port);
    connectionPeer_ = QHostAddress(host);
    connectionSource_ = sourceAddressTowards(connectionPeer_);
    ++connectAttempts_;
    std::weak_ptr<SocketConnection> weakAttempt = attempt;
    attempt->connect(host, port16, kConnectTimeoutSeconds, [this, weakAttempt, host, port16, name](const Result& result) {
        onMain([this, weakAttempt, result, host, port16, name] {
            if (auto attempt = weakAttempt.lock())
                connectOutcome(attempt, result, host, port16, name);
        });
    });
}

void SocketManager::connectOutcome(const std::shared_ptr<SocketConnection>& attempt, const Result& result,
                                   const QString& host, quint16 port, const QString& name)
{
    // Outcomes of attempts given up in the meantime are not this session's.
    if (client() != attempt)
        return;
    if (!result.isSuccess()) {
        const bool reported = isConnecting();
        advance(ConnectionEvent::connectFailed);
        if (reported)
            LC_LOG_ERROR("[SocketManager] socket connected error: {}", describe(*result.error()));
        return;
    }
    if (isConnecting()) {
        clientName = name;
        clientIp = host;
        clientPort = port;
        UserDefaults& group = UserDefaults::suite(QString::fromLatin1(UserDefaults::kGroupSuite));
        group.set(QString::fromLatin1(kClientIpKey), host);
        group.set(QString::fromLatin1(kClientPortKey), static_cast<qint64>(port));
    }
    advance(ConnectionEvent::connectSucceeded);
}

void SocketManager::startReadingQueue()
{
    const auto reading = client();
    const auto connection = reading ? reading->connection() : nullptr;
    if (!connection) {
        LC_LOG_WARN("[SocketManager] startReadingQueue fail");
        return;
    }
    receiveCallbacks_ = 0;
    receivedBytes_ = 0;
    readToEnd_ = false;
    receivePauses_ = 0;
    // Lines and acks of a connection that has since been given up are not this session's any more. Checked
    // before every line on the main thread, where the connection changes: a count, not a lock.
    const quint64 session = clientChanges_.load(std::memory_order_relaxed);
    auto current = [this, session] { return clientChanges_.load(std::memory_order_relaxed) == session; };
    // What one read framed, in stream order: views of the lines in the bytes read (the connection's own
    // buffer, shared, not copied), acks in their place. Only a line that began in an earlier read is
    // copied, whole, into `joined`.
    struct Received {
        struct Item {
            qsizetype offset = 0;
            qsizetype size = -1; // an ack
            bool joined = false;
        };
        QByteArray read;
        QByteArray joined;
        std::vector<Item> items;

        QByteArrayView line(const Item& item) const
        {
            return QByteArrayView((item.joined ? joined : read).constData() + item.offset, item.size);
        }
    };
    auto batch = std::make_shared<Received>();
    auto backlog = std::make_shared<LineBacklog>();
    std::weak_ptr<TcpConnection> weakConnection = connection;
    // A new framer per connection: nothing of a cut line reaches the next one.
    auto framer = std::make_shared<LineFramer>(LineFramer::Handlers{
        .ack = [batch] { batch->items.push_back({0, -1, false}); },
        .line =
            [batch](QByteArrayView line) {
                const char* begin = batch->read.constData();
                const std::less_equal<const char*> notAfter;
                if (notAfter(begin, line.data()) && notAfter(line.data() + line.size(), begin + batch->read.size())) {
                    batch->items.push_back({line.data() - begin, line.size(), false});
                    return;
                }
                batch->items.push_back({batch->joined.size(), line.size(), true});
                batch->joined.append(line);
            },
        .dropped =
            [](LineFramer::Drop reason, qsizetype bytes) {
                LC_LOG_WARN("[SocketManager] dropped a line of {} bytes: {}", bytes, describe(reason));
            },
    });
    connection->setReceiveHandler([this, framer, batch, current, backlog, weakConnection](
                                      const QByteArray& bytes, bool endOfStream, const QString& error) {
        ++receiveCallbacks_;
        if (!bytes.isEmpty()) {
            batch->read = bytes;
            framer->feed(bytes);
        }
        if (!batch->items.empty()) {
            const qint64 held = LineBacklog::cost(batch->read, batch->joined, batch->items.size());
            // One hop to the main queue per read, not one per line; acks keep their place among the lines.
            onMain([this, current, held, backlog, weakConnection, received = std::move(*batch)] {
                const bool dispatching = lineHandler_.target<DispatchLine>() != nullptr;
                for (const Received::Item& item : received.items) {
                    if (!current())
                        break;
                    if (item.size < 0)
                        advance(ConnectionEvent::ackReceived);
                    else if (dispatching) {
                        // As handle() does, without the round trip through QString.
                        if (!incoming_)
                            incoming_ = std::make_unique<IncomingMessageDispatcher>(defaultIncomingServices());
                        incoming_->handleLine(received.line(item));
                    } else if (lineHandler_) {
                        lineHandler_(QString::fromUtf8(received.line(item)));
                    }
                }
                if (backlog->handled(held))
                    if (const auto connection = weakConnection.lock())
                        connection->resumeReceiving();
            });
            *batch = Received{};
            if (backlog->queued(held)) {
                ++receivePauses_;
                if (const auto connection = weakConnection.lock())
                    connection->pauseReceiving();
            }
        }
        // The connection's buffer goes back to it unless lines of it are on their way.
        batch->read = QByteArray();
        // Counted once the lines are queued: whoever sees the count can find them on the main queue.
        receivedBytes_ += static_cast<quint64>(bytes.size());
        if (endOfStream || !error.isEmpty())
            readToEnd_ = true;
        if (!error.isEmpty())
            LC_LOG_ERROR("[SocketManager] Receive error: {}", error);
        else if (endOfStream)
            LC_LOG_INFO("[SocketManager] the board closed the connection");
    });
}

void SocketManager::send(const QJsonObject& message)
{
    // The message is for the connection of this moment: should that one be given up before the write
    // queue comes to it (a switch to another board), it is not sent, and the new attempt is not failed.
    const auto via = client();
    if (!via) {
        postConnectFailed();
        return;
    }
    if (writeQueue_.isCurrent())
        writeLine(via, message);
    else
        writeQueue_.async([this, via, message] { writeLine(via, message); });
}

void SocketManager::writeLine(const std::shared_ptr<SocketConnection>& via, const QJsonObject& message)
{
    // Compact JSON escapes every line break inside strings, so the message stays one line.
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    ++writesInFlight_;
    sendTextVia(via, text, [this, text](const Result& result) {
        --writesInFlight_;
        if (result.isSuccess())
            LC_LOG_DEBUG("[SocketManager] send data: {}", logSummary(text));
        else if (result.error() == SocketError::connectionClosed)
            LC_LOG_INFO("[SocketManager] not sent, the connection was closed: {}", logSummary(text));
        else
            LC_LOG_ERROR("[SocketManager] send data error: {} {}", describe(*result.error()), logSummary(text));
    });
}

void SocketManager::sendText(const QString& text, SocketConnection::Completion completion)
{
    sendTextVia(client(), text, std::move(completion));
}

void SocketManager::sendTextVia(const std::shared_ptr<SocketConnection>& via, const QString& text,
                                SocketConnection::Completion completion)
{
    if (!via) {
        postConnectFailed();
        if (completion)
            completion(Result::failure(SocketError::connectionClosed));
        return;
    }
    const auto bytes = encodeLine(text);
    if (!bytes) {
        if (completion)
            completion(Result::failure(SocketError::invalidData));
        return;
    }
    via->send(*bytes, std::move(completion));
}

void SocketManager::disconnect()
{
    if (!MainQueue::isCurrent()) {
        // The timers and the state belong to the main queue.
        onMain([this] { disconnect(); });
        return;
    }
    advance(ConnectionEvent::disconnectRequested);
}

void SocketManager::waitForWrites(std::chrono::milliseconds limit)
{
    if (writeQueue_.isCurrent())
        return;
    // Messages queued for writing start first; then their writes on the connection's own queue end.
    writeQueue_.sync([] {});
    const auto until = std::chrono::steady_clock::now() + limit;
    while (writesInFlight_ > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void SocketManager::finishBeforeExit()
{
    LC_ASSERT_MAIN_THREAD();
    endPlayMediaTransfers();
    if (client())
        advance(ConnectionEvent::disconnectRequested);
    // The close runs on the write queue behind the lines handed to it before, and the connection (with
    // its thread) goes with that work.
    writeQueue_.sync([] {});
}

void SocketManager::leaveBoard()
{
    LC_ASSERT_MAIN_THREAD();
    advance(ConnectionEvent::attemptSettled);
    clientName.reset();
    clientIp.reset();
    clientPort.reset();
    disconnect();
}

void SocketManager::sayGoodbye()
{
    LC_ASSERT_MAIN_THREAD();
    advance(ConnectionEvent::sessionEnding);
    if (client())
        send(outgoing::connectionStop());
}

void SocketManager::endSession()
{
    sayGoodbye();
    leaveBoard();
}

void SocketManager::networkPathChanged()
{
    LC_ASSERT_MAIN_THREAD();
    if (!client())
        return;
    const QHostAddress source = sourceAddressTowards(connectionPeer_);
    if (source == connectionSource_) {
        LC_LOG_INFO("[SocketManager] the network changed; the route to {} did not", connectionPeer_.toString());
        return;
    }
    LC_LOG_INFO("[SocketManager] the network changed under the connection to {}: it went from {} and now goes from {}",
                connectionPeer_.toString(), connectionSource_.toString(),
                source.isNull() ? QStringLiteral("nowhere") : source.toString());
    advance(ConnectionEvent::routeChanged);
}

void SocketManager::closeConnection()
{
    LC_ASSERT_MAIN_THREAD();
    std::shared_ptr<SocketConnection> client;
    {
        std::lock_guard lock(clientMutex_);
        client = std::move(client_);
        client_.reset();
        clientChanges_.fetch_add(1, std::memory_order_relaxed);
    }
    // Lines handed to the write queue before the close still go out first: the goodbye that ends a
    // session is written before the channel closes, as far as the socket takes it.
    if (client)
        writeQueue_.async([client] { client->disconnect(); });
    closeMirrorWebSockets();
    isHostSupportShareMedia = true;
    heartbeatTimer_.reset();
    sendHiTimer_.reset();
    handshakeTimer_.reset();
}

} // namespace lc
