#include "platform/cmio/ProviderService.h"

#include "platform/cmio/CameraSocket.h"
#include "platform/cmio/WireFormat.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QJsonArray>

#include <map>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lc::cmio {
namespace {

// How long a reply may wait for room in a client's socket buffer.
constexpr int kReplyWaitMs = 1000;

QString processName(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QStringLiteral("pid %1").arg(pid);
    return QStringLiteral("%1 (pid %2)").arg(QString::fromLocal8Bit(comm.readAll().trimmed())).arg(pid);
}

void closeAll(std::vector<int>& descriptors)
{
    for (const int fd : descriptors)
        close(fd);
    descriptors.clear();
}

} // namespace

class ProviderService::Session : public std::enable_shared_from_this<Session> {
public:
    Session(ExtensionFramework& framework, int fd, ClientRef client, std::function<void()> wake)
        : framework_(framework), fd_(fd), client_(std::move(client)), wake_(std::move(wake))
    {
    }

    int fd() const { return fd_; }
    bool isBroken() const { return broken_.load(); }
    const ClientRef& client() const { return client_; }

    // On the service thread: reads what the client sent; false when the connection is over.
    bool readMessages()
    {
        for (;;) {
            QByteArray bytes;
            std::vector<int> descriptors;
            const auto result = CameraSocket::receive(fd_, &bytes, &descriptors);
            if (result == CameraSocket::ReceiveResult::wouldBlock)
                return true;
            if (result != CameraSocket::ReceiveResult::message) {
                if (result == CameraSocket::ReceiveResult::malformed)
                    LC_LOG_WARN("[ProviderService] {} sent a malformed message", client_->name);
                return false;
            }
            const auto message = wire::parse(bytes);
            if (!message) {
                LC_LOG_WARN("[ProviderService] {} sent a message that is not JSON", client_->name);
                closeAll(descriptors);
                continue;
            }
            handle(*message, descriptors);
            closeAll(descriptors);
        }
    }

    // Any thread. The connection stops reading and leaves the framework once the service thread sees it.
    void send(const QJsonObject& message, int waitMs = 0)
    {
        std::lock_guard lock(sendMutex_);
        if (fd_ < 0 || broken_.load())
            return;
        if (!CameraSocket::send(fd_, wire::serialize(message), {}, waitMs)) {
            broken_ = true;
            wake_();
        }
    }

    // On the service thread, once.
    void close()
    {
        framework_.disconnectClient(client_);
        std::lock_guard lock(sendMutex_);
        ::close(fd_);
        fd_ = -1;
        blocks_.clear();
    }

private:
    void reply(const QJsonObject& request, QJsonObject answer)
    {
        if (!request.contains("id"))
            return;
        answer.insert("re", request.value("id"));
        send(answer, kReplyWaitMs);
    }

    void handle(const QJsonObject& message, std::vector<int>& descriptors)
    {
        const QString op = message.value("op").toString();
        const auto object = wire::decodeUnsigned(message.value("object"));
        const auto objectId = static_cast<ObjectId>(object.value_or(0));
        if (op == "hello") {
            reply(message, {{"status", wire::encode(CameraStatus::ok)}});
        } else if (op == "devices") {
            reply(message, {{"devices", devices()}});
        } else if (op == "describe" || op == "get" || op == "set") {
            const auto address = wire::decodeAddress(message.value("address"));
            if (!address) {
                reply(message, {{"status", wire::encode(CameraStatus::unknownProperty)}});
            } else if (op == "describe") {
                const auto description = framework_.describeProperty(objectId, *address);
                reply(message, {{"has", description.has_value()}, {"settable", description && description->settable}});
            } else if (op == "get") {
                PropertyValue value;
                const auto status = framework_.getProperty(objectId, *address, &value);
                reply(message, {{"status", wire::encode(status)}, {"value", wire::encode(value)}});
            } else {
                const auto value = wire::decodePropertyValue(message.value("value"));
                const auto status = value ? framework_.setProperty(objectId, *address, *value) : CameraStatus::refused;
                reply(message, {{"status", wire::encode(status)}});
            }
        } else if (op == "openQueue") {
            int capacity = 0;
            const auto status = framework_.openSinkQueue(client_, objectId, &capacity);
            reply(message, {{"status", wire::encode(status)}, {"capacity", capacity}});
        } else if (op == "start" || op == "stop") {
            // Source streams are read through PipeWire; a socket client only writes the sink.
            CameraStatus status = CameraStatus::unsupported;
            if (isSink(objectId))
                status = op == "start" ? framework_.startStream(client_, objectId) : framework_.stopStream(client_, objectId);
            reply(message, {{"status", wire::encode(status)}});
        } else if (op == "running") {
            reply(message, {{"running", framework_.isStreamRunning(objectId)}});
        } else if (op == "enqueue") {
            enqueue(message, descriptors);
        } else if (op == "forgetBlock") {
            if (const auto block = wire::decodeUnsigned(message.value("block")))
                forget(*block);
        } else {
            reply(message, {{"status", wire::encode(CameraStatus::unsupported)}});
        }
    }

    QJsonArray devices() const
    {
        QJsonArray list;
        for (const auto& device : framework_.devices()) {
            QJsonArray streams;
            for (const auto& stream : device.streams)
                streams.append(QJsonObject{{"id", wire::encodeUnsigned(stream.id)},
                    {"name", QString::fromStdString(stream.name)}, {"direction", wire::encode(stream.direction)}});
            list.append(QJsonObject{{"id", wire::encodeUnsigned(device.id)}, {"name", QString::fromStdString(device.name)},
                {"uid", QString::fromStdString(device.uid)}, {"legacyUid", QString::fromStdString(device.legacyUid)},
                {"streams", streams}});
        }
        return list;
    }

    bool isSink(ObjectId stream) const
    {
        for (const auto& device : framework_.devices())
            for (const auto& candidate : device.streams)
                if (candidate.id == stream)
                    return candidate.direction == StreamDirection::sink;
        return false;
    }

    void event(const char* name, std::uint64_t sequence)
    {
        send({{"event", name}, {"seq", wire::encodeUnsigned(sequence)}});
    }

    // A frame the provider will not take: the client still learns it is out of its queue and released.
    void refuse(std::uint64_t sequence, const QString& why)
    {
        if (!reportedRefusal_) {
            reportedRefusal_ = true;
            LC_LOG_WARN("[ProviderService] dropping a frame from {}: {}", client_->name, why);
        }
        event("taken", sequence);
        event("released", sequence);
    }

    void enqueue(const QJsonObject& message, std::vector<int>& descriptors)
    {
        const auto sequence = wire::decodeUnsigned(message.value("seq"));
        const auto stream = wire::decodeUnsigned(message.value("object"));
        const auto header = wire::decodeFrameHeader(message);
        if (!sequence)
            return;
        if (!stream || !header)
            return refuse(*sequence, QStringLiteral("unreadable frame description"));

        std::shared_ptr<SharedMemory> memory;
        if (message.value("fd").toBool()) {
            if (descriptors.empty())
                return refuse(*sequence, QStringLiteral("the frame's block did not arrive"));
            const int fd = descriptors.front();
            descriptors.erase(descriptors.begin());
            QString error;
            memory = SharedMemory::adopt(fd, header->blockSize, &error);
            if (!memory)
                return refuse(*sequence, error);
            forget(header->block);
            if (static_cast<int>(blocks_.size()) >= ProviderService::kMaxBlocksPerClient
                || mappedBytes_ + memory->size() > ProviderService::kMaxMappedBytesPerClient)
                return refuse(*sequence, QStringLiteral("too many frame blocks"));
            mappedBytes_ += memory->size();
            blocks_[header->block] = memory;
        } else if (const auto found = blocks_.find(header->block); found != blocks_.end()) {
            memory = found->second;
        } else {
            return refuse(*sequence, QStringLiteral("unknown frame block"));
        }

        QString error;
        auto image = ImageBuffer::wrap(memory, header->width, header->height, header->format, header->planes, &error);
        if (!image)
            return refuse(*sequence, error);
        std::weak_ptr<Session> weak = weak_from_this();
        const std::uint64_t seq = *sequence;
        image->setReleaseHandler([weak, seq] {
            if (auto session = weak.lock())
                session->event("released", seq);
        });
        auto sample = SampleBuffer::makeReady(std::move(image), VideoFormatDescription{header->format, header->width,
            header->height}, header->timing);
        const auto status = framework_.enqueue(client_, static_cast<ObjectId>(*stream), std::move(sample), [weak, seq] {
            if (auto session = weak.lock())
                session->event("taken", seq);
        });
        if (status != CameraStatus::ok)
            event("taken", seq); // released follows when the refused sample goes away, just now
    }

    void forget(std::uint64_t block)
    {
        const auto found = blocks_.find(block);
        if (found == blocks_.end())
            return;
        mappedBytes_ -= found->second->size();
        blocks_.erase(found);
    }

    ExtensionFramework& framework_;
    int fd_;
    ClientRef client_;
    std::function<void()> wake_;
    std::mutex sendMutex_;
    std::atomic<bool> broken_{false};
    std::map<std::uint64_t, std::shared_ptr<SharedMemory>> blocks_;
    std::uint64_t mappedBytes_ = 0;
    bool reportedRefusal_ = false;
};

ProviderService::ProviderService(ExtensionFramework& framework, QString socketPath, QString lockPath)
    : framework_(framework), socketPath_(std::move(socketPath)), lockPath_(std::move(lockPath))
{
}

ProviderService::~ProviderService()
{
    stop();
}

bool ProviderService::start(QString* error)
{
    if (thread_.joinable())
        return true;
    const auto listener = CameraSocket::listen(socketPath_, lockPath_, error);
    if (!listener)
        return false;
    listenFd_ = listener->fd;
    lockFd_ = listener->lockFd;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    LC_LOG_INFO("[ProviderService] serving clients at {}", socketPath_);
    return true;
}

void ProviderService::stop()
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    wake();
    thread_.join();
    for (const auto& session : sessions_)
        session->close();
    sessions_.clear();
    unlink(QFile::encodeName(socketPath_).constData());
    for (int* fd : {&listenFd_, &wakeFd_, &lockFd_}) {
        close(*fd);
        *fd = -1;
    }
}

int ProviderService::connectedClients() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(sessions_.size());
}

void ProviderService::wake()
{
    const std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
        // The counter is already raised; the thread wakes either way.
    }
}

void ProviderService::acceptConnections()
{
    for (;;) {
        const int fd = CameraSocket::accept(listenFd_);
        if (fd < 0)
            return;
        const auto peer = CameraSocket::peer(fd);
        if (!peer || peer->uid != geteuid()) {
            ++refused_;
            LC_LOG_WARN("[ProviderService] refused a connection from uid {} (pid {})",
                peer ? static_cast<long>(peer->uid) : -1L, peer ? static_cast<long>(peer->pid) : -1L);
            close(fd);
            continue;
        }
        const QString name = processName(peer->pid);
        std::optional<ExtensionError> refusal;
        auto client = framework_.connectClient({peer->pid, peer->uid, name.toStdString()}, &refusal);
        if (!client) {
            LC_LOG_WARN("[ProviderService] the provider refused {}: {}", name,
                refusal ? refusal->localizedDescription : std::string("not running"));
            close(fd);
            continue;
        }
        LC_LOG_INFO("[ProviderService] {} connected", name);
        std::lock_guard lock(mutex_);
        sessions_.push_back(std::make_shared<Session>(framework_, fd, std::move(client), [this] { wake(); }));
    }
}

void ProviderService::run()
{
    while (!stopping_.load()) {
        std::vector<std::shared_ptr<Session>> sessions;
        {
            std::lock_guard lock(mutex_);
            sessions = sessions_;
        }
        std::vector<pollfd> watched{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto& session : sessions)
            watched.push_back({session->fd(), POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents) {
            std::uint64_t count = 0;
            if (read(wakeFd_, &count, sizeof count) < 0) {
                // Nothing was pending; the loop looks at every session anyway.
            }
        }
        if (watched[1].revents & POLLIN)
            acceptConnections();
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            const auto& session = sessions[i];
            const bool readable = watched[i + 2].revents != 0;
            if (!session->isBroken() && (!readable || session->readMessages()))
                continue;
            LC_LOG_INFO("[ProviderService] {} disconnected", session->client()->name);
            {
                std::lock_guard lock(mutex_);
                std::erase(sessions_, session);
            }
            session->close();
        }
    }
}

} // namespace lc::cmio
