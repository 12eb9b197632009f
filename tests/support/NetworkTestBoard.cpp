#include "NetworkTestBoard.h"

#include "PrivateNetwork.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lc::test {

namespace {

constexpr int kTestModePort = 20002;
constexpr int kFirstProbePort = 65435;
constexpr int kLastProbePort = 65535;
constexpr char kDiscoveryWord[] = "Lumacaster2Lumacaster2Lumacaster2";

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

} // namespace

struct NetworkTestBoard::Shared {
    mutable std::mutex mutex;
    Script script;
    std::vector<Datagram> datagrams;
    int discoveryWords = 0;
    Served served;

    Script currentScript() const
    {
        std::lock_guard lock(mutex);
        return script;
    }
};

class NetworkTestBoard::Thread : public QThread {
public:
    explicit Thread(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    QSemaphore unshared;
    QSemaphore linkMoved;
    QSemaphore listening;
    pid_t tid = 0;
    bool ok = false;
    QString error;

protected:
    void run() override
    {
        tid = ::gettid();
        if (::unshare(CLONE_NEWNET) != 0) {
            error = QStringLiteral("unshare: ") + QString::fromLocal8Bit(std::strerror(errno));
            unshared.release();
            listening.release();
            return;
        }
        unshared.release();
        linkMoved.acquire();
        const QList<QStringList> steps = {
            {"link", "set", "lo", "up"},
            {"addr", "add", QString::fromLatin1(kAddress) + "/24", "dev", "lc-test1"},
            {"link", "set", "lc-test1", "up"},
            {"route", "add", "default", "dev", "lc-test1"},
        };
        for (const QStringList& step : steps)
            if (!ip(step)) {
                error = QStringLiteral("ip ") + step.join(' ') + QStringLiteral(" failed in the board's network");
                listening.release();
                return;
            }
        {
            QObject owner;
            ok = listen(&owner);
            listening.release();
            if (ok)
                exec();
        }
    }

private:
    bool listen(QObject* owner)
    {
        auto* testMode = new QUdpSocket(owner);
        if (!testMode->bind(QHostAddress::AnyIPv4, kTestModePort)) {
            error = QStringLiteral("cannot bind UDP 20002");
            return false;
        }
        QObject::connect(testMode, &QUdpSocket::readyRead, owner, [this, testMode] { readTestMode(testMode); });
        for (int port = kFirstProbePort; port <= kLastProbePort; ++port) {
            auto* probe = new QUdpSocket(owner);
            if (!probe->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
                error = QStringLiteral("cannot bind UDP %1").arg(port);
                return false;
            }
            QObject::connect(probe, &QUdpSocket::readyRead, owner, [this, probe, port] { readProbe(probe, port); });
        }
        const Script script = shared_->currentScript();
        for (int port : script.tcpPorts) {
            auto* server = new QTcpServer(owner);
            if (!server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
                error = QStringLiteral("cannot listen on TCP %1").arg(port);
                return false;
            }
            QObject::connect(server, &QTcpServer::newConnection, owner, [this, server, port] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    if (port == 8888)
                        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readControl(socket); });
                    else if (port == 8080)
                        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readHttp(socket); });
                }
            });
        }
        return true;
    }

    void record(const QJsonObject& object, int receivedOn, quint16 fromPort)
    {
        std::lock_guard lock(shared_->mutex);
        shared_->datagrams.push_back({object.value("action").toString(), object.value("port").toInt(), receivedOn, fromPort});
    }

    void readTestMode(QUdpSocket* socket)
    {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            const Script script = shared_->currentScript();
            const auto reply = [&](const QByteArray& bytes) {
                socket->writeDatagram(bytes, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
            };
            if (datagram.data() == kDiscoveryWord) {
                {
                    std::lock_guard lock(shared_->mutex);
                    ++shared_->discoveryWords;
                }
                if (script.answerDiscovery)
                    reply(compact({{"type", "lumacaster2"}, {"name", QString::fromLatin1(kName)}, {"uid", "board-uid"}}));
                continue;
            }
            const QJsonObject object = QJsonDocument::fromJson(datagram.data()).object();
            if (object.value("type").toString() != QLatin1String("lumacaster2_network_test"))
                continue;
            record(object, kTestModePort, static_cast<quint16>(datagram.senderPort()));
            if (object.value("action").toString() != QLatin1String("start"))
                continue;
            if (!script.startReplyPayload.isEmpty())
                reply(script.startReplyPayload);
            else if (!script.startAnswer.isEmpty())
                reply(compact({{"type", "lumacaster2_network_test"}, {"port", kTestModePort}, {"action", script.startAnswer}}));
        }
    }

    void readProbe(QUdpSocket* socket, int port)
    {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            const QJsonObject object = QJsonDocument::fromJson(datagram.data()).object();
            if (object.value("type").toString() != QLatin1String("lumacaster2_network_test"))
                continue;
            record(object, port, static_cast<quint16>(datagram.senderPort()));
            const Script script = shared_->currentScript();
            if (object.value("action").toString() == QLatin1String("syn") && script.probePorts.contains(port))
                socket->writeDatagram(compact({{"type", "lumacaster2_network_test"},
                                               {"port", port + script.ackPortOffset},
                                               {"action", "ack"}}),
                                      datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        }
    }

    void readControl(QTcpSocket* socket)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            if (line == "hi" && shared_->currentScript().answerHi)
                socket->write("ack\n");
        }
    }

    void readHttp(QTcpSocket* socket)
    {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QUrl url(QString::fromLatin1(words.value(1)));
        const Script script = shared_->currentScript();
        if (url.path() == QLatin1String("/getuuid")) {
            if (script.silentUuid)
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(script.uuid.size()) + "\r\n\r\n" + script.uuid);
            socket->disconnectFromHost();
            return;
        }
        if (url.path() != QLatin1String("/android")) {
            socket->write("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        {
            std::lock_guard lock(shared_->mutex);
            shared_->served = {};
            shared_->served.uuidAsked = QUrlQuery(url).queryItemValue("uuid");
        }
        socket->write("HTTP/1.1 " + QByteArray::number(script.fileStatus) +
                      " Test\r\nContent-Type: application/zip\r\nConnection: close\r\n" +
                      (script.announceSize ? "Content-Length: " + QByteArray::number(script.fileBytes) + "\r\n" : QByteArray()) +
                      "\r\n");
        // Paced in slices every 10 ms, so that the transfer takes a known time.
        auto* pace = new QTimer(socket);
        auto* clock = new QElapsedTimer;
        clock->start();
        const qint64 slice = std::max<qint64>(1, script.bytesPerSecond / 100);
        auto left = std::make_shared<qint64>(script.fileBytes);
        QObject::connect(pace, &QTimer::timeout, socket, [this, socket, pace, clock, slice, left] {
            const qint64 now = std::min(slice, *left);
            socket->write(QByteArray(now, 'z'));
            *left -= now;
            {
                std::lock_guard lock(shared_->mutex);
                shared_->served.bytes += now;
                shared_->served.elapsedMs = clock->elapsed();
            }
            if (*left <= 0) {
                pace->stop();
                delete clock;
                socket->disconnectFromHost();
            }
        });
        pace->start(10);
    }

    std::shared_ptr<Shared> shared_;
};

NetworkTestBoard::NetworkTestBoard() : NetworkTestBoard(Script{}) {}

NetworkTestBoard::NetworkTestBoard(Script script) : shared_(std::make_shared<Shared>())
{
    shared_->script = std::move(script);
    thread_ = std::make_unique<Thread>(shared_);
    thread_->start();
    thread_->unshared.acquire();
    if (!thread_->error.isEmpty()) {
        error_ = thread_->error;
        return;
    }
    const bool moved = ip({"link", "set", "lc-test1", "netns", QString::number(thread_->tid)});
    thread_->linkMoved.release();
    thread_->listening.acquire();
    if (!moved)
        error_ = QStringLiteral("cannot move lc-test1 into the board's network");
    else if (!thread_->ok)
        error_ = thread_->error;
    started_ = error_.isEmpty();
}

NetworkTestBoard::~NetworkTestBoard()
{
    for (QProcess* process : {&airplayService_, &airplayAddress_})
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(3000);
        }
    thread_->quit();
    thread_->wait();
}

void NetworkTestBoard::setScript(const Script& script)
{
    std::lock_guard lock(shared_->mutex);
    shared_->script = script;
}

NetworkTestBoard::Script NetworkTestBoard::script() const { return shared_->currentScript(); }

std::vector<NetworkTestBoard::Datagram> NetworkTestBoard::datagrams() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->datagrams;
}

QStringList NetworkTestBoard::testModeActions() const
{
    QStringList actions;
    for (const Datagram& datagram : datagrams())
        if (datagram.receivedOn == kTestModePort)
            actions << datagram.action;
    return actions;
}

int NetworkTestBoard::discoveryWords() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->discoveryWords;
}

NetworkTestBoard::Served NetworkTestBoard::served() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->served;
}

void NetworkTestBoard::clearServed()
{
    std::lock_guard lock(shared_->mutex);
    shared_->served = {};
}

bool NetworkTestBoard::publishAirplay()
{
    const QString host = QStringLiteral("lc-board-p%1.local").arg(::getpid());
    airplayAddress_.start(QStringLiteral("avahi-publish"), {"-a", "-R", host, QString::fromLatin1(kAddress)});
    airplayService_.start(QStringLiteral("avahi-publish"),
                          {"-s", "-H", host, QStringLiteral("Board p%1").arg(::getpid()), "_airplay._tcp", "7000"});
    return airplayAddress_.waitForStarted() && airplayService_.waitForStarted();
}

} // namespace lc::test
