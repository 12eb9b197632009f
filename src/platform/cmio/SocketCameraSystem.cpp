#include "platform/cmio/SocketCameraSystem.h"

#include "platform/cmio/CameraSocket.h"
#include "platform/cmio/WireFormat.h"
#include "platform/foundation/Log.h"

#include <QJsonArray>

#include <condition_variable>
#include <map>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lc::cmio {
namespace {

constexpr int kSendWaitMs = 1000;

} // namespace

// One connection to the provider: its socket, the thread that reads it, the replies waited for and the
// frames at the provider.
class SocketCameraSystem::Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(int fd) : fd_(fd), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~Connection()
    {
        close();
        ::close(fd_);
        ::close(wakeFd_);
    }

    void startReading()
    {
        reader_ = std::thread([self = shared_from_this()] { self->read(); });
    }

    // Stops the reader; frames and queues are let go.
    void close()
    {
        const std::uint64_t one = 1;
        if (write(wakeFd_, &one, sizeof one) < 0) {
            // Already woken.
        }
        if (reader_.joinable()) {
            if (reader_.get_id() == std::this_thread::get_id())
                reader_.detach();
            else
                reader_.join();
        }
        markClosed();
    }

    bool isClosed() const
    {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::optional<QJsonObject> request(QJsonObject message, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        if (closed_)
            return std::nullopt;
        const std::uint64_t id = nextRequest_++;
        message.insert("id", wire::encodeUnsigned(id));
        replies_[id];
        lock.unlock();
        bool sent = false;
        {
            std::lock_guard sending(sendMutex_);
            sent = CameraSocket::send(fd_, wire::serialize(message), {}, kSendWaitMs);
        }
        lock.lock();
        if (sent)
            replied_.wait_for(lock, timeout, [&] { return closed_ || replies_[id].has_value(); });
        auto answer = std::move(replies_[id]);
        replies_.erase(id);
        return answer;
    }

    void addQueue(const std::shared_ptr<StreamBufferQueue>& queue)
    {
        std::lock_guard lock(mutex_);
        queues_.push_back(queue);
    }

    bool sendFrame(CameraObjectId stream, SampleBufferRef buffer, std::function<void()> taken)
    {
        const auto& image = buffer->imageBuffer();
        const auto& memory = image->memory();
        std::lock_guard sending(sendMutex_);
        std::uint64_t sequence = 0;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || static_cast<int>(frames_.size()) >= kMaxFramesInFlight)
                return false;
            sequence = nextFrame_++;
            frames_[sequence] = {buffer, std::move(taken)};
        }
        forgetGoneBlocks();
        const bool newBlock = sentBlocks_.count(memory->id()) == 0;
        QJsonObject message{{"op", "enqueue"}, {"object", wire::encodeUnsigned(stream)},
            {"seq", wire::encodeUnsigned(sequence)}, {"fd", newBlock}};
        wire::encode(wire::FrameHeader{memory->id(), memory->size(), image->width(), image->height(),
                         image->pixelFormat(), image->planes(), buffer->timing()},
            &message);
        std::vector<int> descriptors;
        if (newBlock)
            descriptors.push_back(memory->fd());
        if (!CameraSocket::send(fd_, wire::serialize(message), descriptors, kSendWaitMs)) {
            std::lock_guard lock(mutex_);
            frames_.erase(sequence);
            return false;
        }
        if (newBlock)
            sentBlocks_[memory->id()] = memory;
        return true;
    }

    int framesInFlight() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(frames_.size());
    }

private:
    struct InFlight {
        SampleBufferRef buffer;
        std::function<void()> taken;
    };

    // Under sendMutex_: tells the provider about blocks nobody here holds any more, so it unmaps them.
    void forgetGoneBlocks()
    {
        for (auto it = sentBlocks_.begin(); it != sentBlocks_.end();) {
            if (!it->second.expired()) {
                ++it;
                continue;
            }
            CameraSocket::send(fd_, wire::serialize({{"op", "forgetBlock"}, {"block", wire::encodeUnsigned(it->first)}}),
                {}, kSendWaitMs);
            it = sentBlocks_.erase(it);
        }
    }

    void read()
    {
        for (;;) {
            pollfd watched[2]{{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (poll(watched, 2, -1) < 0)
                continue;
            if (watched[1].revents)
                return;
            for (;;) {
                QByteArray bytes;
                std::vector<int> descriptors;
                const auto result = CameraSocket::receive(fd_, &bytes, &descriptors);
                for (const int fd : descriptors)
                    ::close(fd); // the provider sends none
                if (result == CameraSocket::ReceiveResult::wouldBlock)
                    break;
                if (result != CameraSocket::ReceiveResult::message) {
                    LC_LOG_WARN("[SocketCameraSystem] the camera provider went away");
                    markClosed();
                    return;
                }
                if (const auto message = wire::parse(bytes))
                    dispatch(*message);
            }
        }
    }

    void dispatch(const QJsonObject& message)
    {
        if (message.contains("re")) {
            const auto id = wire::decodeUnsigned(message.value("re"));
            std::lock_guard lock(mutex_);
            if (id && replies_.count(*id)) {
                replies_[*id] = message;
                replied_.notify_all();
            }
            return;
        }
        const QString event = message.value("event").toString();
        const auto sequence = wire::decodeUnsigned(message.value("seq"));
        if (!sequence)
            return;
        std::function<void()> taken;
        SampleBufferRef released;
        {
            std::lock_guard lock(mutex_);
            const auto found = frames_.find(*sequence);
            if (found == frames_.end())
                return;
            if (event == "taken") {
                taken = std::move(found->second.taken);
                found->second.taken = nullptr;
            } else if (event == "released") {
                released = std::move(found->second.buffer);
                frames_.erase(found);
            }
        }
        if (taken)
            taken();
    }

    void markClosed()
    {
        std::vector<std::shared_ptr<StreamBufferQueue>> queues;
        std::map<std::uint64_t, InFlight> frames;
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                return;
            closed_ = true;
            queues.swap(queues_);
            frames.swap(frames_);
            replied_.notify_all();
        }
        for (const auto& queue : queues)
            queue->close();
    }

    const int fd_;
    const int wakeFd_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable replied_;
    bool closed_ = false;
    std::uint64_t nextRequest_ = 1;
    std::map<std::uint64_t, std::optional<QJsonObject>> replies_;
    std::uint64_t nextFrame_ = 1;
    std::map<std::uint64_t, InFlight> frames_;
    std::vector<std::shared_ptr<StreamBufferQueue>> queues_;
    // Sends are whole messages; this keeps a frame's descriptor and its "block known" note in step.
    std::mutex sendMutex_;
    std::map<std::uint64_t, std::weak_ptr<SharedMemory>> sentBlocks_;
};

SocketCameraSystem::SocketCameraSystem(QString socketPath, std::chrono::milliseconds replyTimeout)
    : socketPath_(socketPath.isEmpty() ? CameraSocket::defaultPath() : std::move(socketPath)), replyTimeout_(replyTimeout)
{
}

SocketCameraSystem::~SocketCameraSystem()
{
    disconnect();
}

bool SocketCameraSystem::connect(QString* error)
{
    return connection(error) != nullptr;
}

void SocketCameraSystem::disconnect()
{
    std::shared_ptr<Connection> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(connection_);
        devices_.clear();
    }
    if (gone)
        gone->close();
}

bool SocketCameraSystem::isConnected() const
{
    std::lock_guard lock(mutex_);
    return connection_ && !connection_->isClosed();
}

std::shared_ptr<SocketCameraSystem::Connection> SocketCameraSystem::connection(QString* error)
{
    std::lock_guard lock(mutex_);
    if (connection_ && !connection_->isClosed())
        return connection_;
    connection_.reset();
    devices_.clear();
    if (socketPath_.isEmpty()) {
        if (error)
            *error = QStringLiteral("no runtime folder for the camera socket");
        return nullptr;
    }
    const int fd = CameraSocket::connect(socketPath_, error);
    if (fd < 0)
        return nullptr;
    auto fresh = std::make_shared<Connection>(fd);
    fresh->startReading();
    const auto hello = fresh->request({{"op", "hello"}, {"version", 1}}, replyTimeout_);
    if (!hello || wire::decodeStatus(hello->value("status")) != CameraStatus::ok) {
        if (error)
            *error = QStringLiteral("the camera provider did not answer");
        fresh->close();
        return nullptr;
    }
    connection_ = fresh;
    return connection_;
}

std::optional<QJsonObject> SocketCameraSystem::request(QJsonObject message)
{
    const auto current = connection();
    if (!current)
        return std::nullopt;
    return current->request(std::move(message), replyTimeout_);
}

std::vector<CameraObjectId> SocketCameraSystem::devices()
{
    const auto answer = request({{"op", "devices"}});
    std::vector<Device> found;
    if (answer)
        for (const auto& entry : answer->value("devices").toArray()) {
            const QJsonObject object = entry.toObject();
            Device device;
            device.id = static_cast<CameraObjectId>(wire::decodeUnsigned(object.value("id")).value_or(0));
            device.name = object.value("name").toString().toStdString();
            device.uid = object.value("uid").toString().toStdString();
            for (const auto& stream : object.value("streams").toArray())
                device.streams.push_back(static_cast<CameraObjectId>(
                    wire::decodeUnsigned(stream.toObject().value("id")).value_or(0)));
            found.push_back(std::move(device));
        }
    std::vector<CameraObjectId> ids;
    for (const auto& device : found)
        ids.push_back(device.id);
    std::lock_guard lock(mutex_);
    devices_ = std::move(found);
    return ids;
}

std::optional<SocketCameraSystem::Device> SocketCameraSystem::device(CameraObjectId id)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard lock(mutex_);
            for (const auto& device : devices_)
                if (device.id == id)
                    return device;
        }
        if (attempt == 0)
            devices();
    }
    return std::nullopt;
}

std::optional<std::string> SocketCameraSystem::deviceName(CameraObjectId id)
{
    if (const auto found = device(id))
        return found->name;
    return std::nullopt;
}

std::optional<std::string> SocketCameraSystem::deviceUID(CameraObjectId id)
{
    if (const auto found = device(id))
        return found->uid;
    return std::nullopt;
}

std::vector<CameraObjectId> SocketCameraSystem::streams(CameraObjectId id)
{
    if (const auto found = device(id))
        return found->streams;
    return {};
}

bool SocketCameraSystem::hasProperty(CameraObjectId object, const PropertyAddress& address)
{
    const auto answer = request({{"op", "describe"}, {"object", wire::encodeUnsigned(object)}, {"address", wire::encode(address)}});
    return answer && answer->value("has").toBool();
}

bool SocketCameraSystem::isPropertySettable(CameraObjectId object, const PropertyAddress& address)
{
    const auto answer = request({{"op", "describe"}, {"object", wire::encodeUnsigned(object)}, {"address", wire::encode(address)}});
    return answer && answer->value("settable").toBool();
}

CameraStatus SocketCameraSystem::getProperty(CameraObjectId object, const PropertyAddress& address, PropertyValue* value)
{
    const auto answer = request({{"op", "get"}, {"object", wire::encodeUnsigned(object)}, {"address", wire::encode(address)}});
    if (!answer)
        return isConnected() ? CameraStatus::timedOut : CameraStatus::notRunning;
    const CameraStatus status = wire::decodeStatus(answer->value("status"));
    if (status != CameraStatus::ok)
        return status;
    const auto decoded = wire::decodePropertyValue(answer->value("value"));
    if (!decoded)
        return CameraStatus::noValue;
    *value = *decoded;
    return CameraStatus::ok;
}

CameraStatus SocketCameraSystem::setProperty(CameraObjectId object, const PropertyAddress& address, const PropertyValue& value)
{
    const auto answer = request({{"op", "set"}, {"object", wire::encodeUnsigned(object)}, {"address", wire::encode(address)},
        {"value", wire::encode(value)}});
    if (!answer)
        return isConnected() ? CameraStatus::timedOut : CameraStatus::notRunning;
    return wire::decodeStatus(answer->value("status"));
}

std::shared_ptr<StreamBufferQueue> SocketCameraSystem::copyBufferQueue(CameraObjectId stream, CameraStatus* status)
{
    auto result = [&](CameraStatus outcome) -> std::shared_ptr<StreamBufferQueue> {
        if (status)
            *status = outcome;
        return nullptr;
    };
    const auto current = connection();
    if (!current)
        return result(CameraStatus::notRunning);
    const auto answer = current->request({{"op", "openQueue"}, {"object", wire::encodeUnsigned(stream)}}, replyTimeout_);
    if (!answer)
        return result(current->isClosed() ? CameraStatus::notRunning : CameraStatus::timedOut);
    const CameraStatus opened = wire::decodeStatus(answer->value("status"));
    if (opened != CameraStatus::ok)
        return result(opened);
    std::weak_ptr<Connection> weak = current;
    auto queue = std::make_shared<StreamBufferQueue>(answer->value("capacity").toInt(1),
        [weak, stream](SampleBufferRef buffer, std::function<void()> taken) {
            const auto connection = weak.lock();
            return connection && connection->sendFrame(stream, std::move(buffer), std::move(taken));
        });
    current->addQueue(queue);
    if (status)
        *status = CameraStatus::ok;
    return queue;
}

CameraStatus SocketCameraSystem::startStream(CameraObjectId, CameraObjectId stream)
{
    const auto answer = request({{"op", "start"}, {"object", wire::encodeUnsigned(stream)}});
    return answer ? wire::decodeStatus(answer->value("status")) : CameraStatus::notRunning;
}

CameraStatus SocketCameraSystem::stopStream(CameraObjectId, CameraObjectId stream)
{
    const auto answer = request({{"op", "stop"}, {"object", wire::encodeUnsigned(stream)}});
    return answer ? wire::decodeStatus(answer->value("status")) : CameraStatus::notRunning;
}

std::optional<bool> SocketCameraSystem::isStreamRunningSomewhere(CameraObjectId stream)
{
    const auto answer = request({{"op", "running"}, {"object", wire::encodeUnsigned(stream)}});
    if (!answer)
        return std::nullopt;
    return answer->value("running").toBool();
}

int SocketCameraSystem::framesInFlight() const
{
    std::lock_guard lock(mutex_);
    return connection_ ? connection_->framesInFlight() : 0;
}

} // namespace lc::cmio
