#include "platform/cmio/ExtensionFramework.h"

#include "platform/foundation/Log.h"

#include <QString>

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

namespace lc::cmio {
namespace {

ExtensionError clientGone()
{
    return {ExtensionError::Code::clientGone, "the client is not connected"};
}

} // namespace

class ExtensionFramework::Core final : public ExtensionHost {
public:
    explicit Core(HostClock& clock) : clock(clock) {}

    struct StreamEntry {
        ObjectId device = 0;
        std::shared_ptr<ExtensionStream> stream;
        std::vector<std::shared_ptr<SourceOutput>> outputs;
        std::uint64_t sequenceNumber = 0;
        std::uint64_t notices = 0;
    };
    struct DeviceEntry {
        ObjectId id = 0;
        std::shared_ptr<ExtensionDevice> device;
    };
    struct ClientEntry {
        ClientRef client;
        std::map<ObjectId, int> starts;
    };
    struct PendingBuffer {
        SampleBufferRef buffer;
        std::function<void()> taken;
    };
    // One client's queue into one sink stream.
    struct SinkQueueState {
        int capacity = 1;
        std::deque<PendingBuffer> pending;
        std::deque<ConsumeCompletion> waiting;
    };
    using SinkKey = std::pair<std::string, ObjectId>;

    // What a property address resolves to on one object.
    struct Target {
        ExtensionProviderSource* provider = nullptr;
        ExtensionDeviceSource* device = nullptr;
        ExtensionStreamSource* stream = nullptr;
    };

    HostClock& clock;
    mutable std::mutex mutex;
    SerialQueue* queue = nullptr;
    std::shared_ptr<ExtensionProvider> provider;
    ObjectId nextId = kSystemObject + 1;
    std::vector<DeviceEntry> deviceEntries;
    std::map<ObjectId, StreamEntry> streams;
    std::map<const ExtensionStream*, ObjectId> streamIds;
    std::map<std::string, ClientEntry> clients;
    std::map<SinkKey, SinkQueueState> sinks;
    std::uint64_t consumeRequests = 0;
    std::uint64_t nextClient = 1;
    // Declared last so that it drains while everything above still exists.
    std::unique_ptr<SerialQueue> ownQueue;

    void onProvider(const std::function<void()>& work)
    {
        queue->sync(work);
    }

    // Under `mutex`.
    void registerDevice(const std::shared_ptr<ExtensionDevice>& device, const std::weak_ptr<ExtensionHost>& self)
    {
        const ObjectId deviceId = nextId++;
        deviceEntries.push_back({deviceId, device});
        for (const auto& stream : device->streams()) {
            const ObjectId streamId = nextId++;
            streams[streamId] = StreamEntry{deviceId, stream, {}, 0, 0};
            streamIds[stream.get()] = streamId;
            stream->attachHost(self);
        }
    }

    std::optional<Target> target(ObjectId object) const
    {
        std::lock_guard lock(mutex);
        if (object == kSystemObject && provider)
            return Target{provider->source(), nullptr, nullptr};
        for (const auto& entry : deviceEntries)
            if (entry.id == object)
                return Target{nullptr, entry.device->source(), nullptr};
        const auto found = streams.find(object);
        if (found != streams.end())
            return Target{nullptr, nullptr, found->second.stream->source()};
        return std::nullopt;
    }

    // On the provider's queue.
    static PropertySet available(const Target& t)
    {
        if (t.provider)
            return t.provider->availableProperties();
        if (t.device)
            return t.device->availableProperties();
        return t.stream->availableProperties();
    }
    static ExtensionProperties read(const Target& t, const ExtensionProperty& name)
    {
        if (t.provider)
            return t.provider->providerProperties({name});
        if (t.device)
            return t.device->deviceProperties({name});
        return t.stream->streamProperties({name});
    }
    static std::optional<ExtensionError> write(const Target& t, const ExtensionProperties& properties)
    {
        if (t.provider)
            return t.provider->setProviderProperties(properties);
        if (t.device)
            return t.device->setDeviceProperties(properties);
        return t.stream->setStreamProperties(properties);
    }
    static std::optional<ExtensionProperty> nameFor(const Target& t, const PropertyAddress& address)
    {
        for (const auto& name : available(t))
            if (propertyAddress(name) == address)
                return name;
        return std::nullopt;
    }

    bool isConnected(const ClientRef& client) const
    {
        return client && clients.count(client->clientID) > 0;
    }

    // The source of a stream a connected client names; nothing (and why in `status`) otherwise.
    ExtensionStreamSource* streamSourceFor(const ClientRef& client, ObjectId stream, CameraStatus* status)
    {
        std::lock_guard lock(mutex);
        if (!isConnected(client)) {
            *status = CameraStatus::notRunning;
            return nullptr;
        }
        const auto found = streams.find(stream);
        if (found == streams.end()) {
            *status = CameraStatus::badObject;
            return nullptr;
        }
        return found->second.stream->source();
    }

    void streamDidSend(ExtensionStream& stream, SampleBufferRef buffer, std::uint32_t, std::uint64_t hostTime) override
    {
        std::vector<std::shared_ptr<SourceOutput>> outputs;
        {
            std::lock_guard lock(mutex);
            const auto id = streamIds.find(&stream);
            if (id == streamIds.end())
                return;
            outputs = streams[id->second].outputs;
        }
        for (const auto& output : outputs)
            output->sourceFrame(buffer, hostTime);
    }

    void consumeSampleBuffer(ExtensionStream& stream, std::shared_ptr<const ExtensionClient> client,
        ConsumeCompletion completion) override
    {
        std::unique_lock lock(mutex);
        ++consumeRequests;
        SerialQueue* target = queue;
        const auto id = streamIds.find(&stream);
        if (id == streamIds.end() || !isConnected(client)) {
            lock.unlock();
            target->async([completion] { completion(nullptr, 0, 0, false, clientGone()); });
            return;
        }
        const auto sink = sinks.find({client->clientID, id->second});
        if (sink == sinks.end()) {
            lock.unlock();
            target->async([completion] {
                completion(nullptr, 0, 0, false,
                    ExtensionError{ExtensionError::Code::notRunning, "the client has no queue for this stream"});
            });
            return;
        }
        auto& state = sink->second;
        if (state.pending.empty()) {
            state.waiting.push_back(std::move(completion));
            return;
        }
        auto next = std::move(state.pending.front());
        state.pending.pop_front();
        const bool more = !state.pending.empty();
        const std::uint64_t sequence = ++streams[id->second].sequenceNumber;
        lock.unlock();
        deliver(target, std::move(next), sequence, more, std::move(completion));
    }

    static void deliver(SerialQueue* target, PendingBuffer next, std::uint64_t sequence, bool more,
        ConsumeCompletion completion)
    {
        target->async([next = std::move(next), sequence, more, completion = std::move(completion)] {
            if (next.taken)
                next.taken();
            completion(next.buffer, sequence, 0, more, std::nullopt);
        });
    }

    void scheduledOutputChanged(ExtensionStream& stream, const ScheduledOutput&) override
    {
        std::lock_guard lock(mutex);
        const auto id = streamIds.find(&stream);
        if (id != streamIds.end())
            ++streams[id->second].notices;
    }
};

ExtensionFramework::ExtensionFramework(HostClock& clock) : core_(std::make_shared<Core>(clock)) {}

ExtensionFramework::~ExtensionFramework()
{
    std::lock_guard lock(core_->mutex);
    for (auto& [id, entry] : core_->streams)
        entry.stream->attachHost({});
}

void ExtensionFramework::startService(std::shared_ptr<ExtensionProvider> provider)
{
    if (!provider) {
        LC_LOG_ERROR("[ExtensionFramework] startService without a provider");
        Log::flush();
        std::abort();
    }
    std::weak_ptr<ExtensionHost> self = core_;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->provider)
            return;
        core_->provider = provider;
        if (provider->clientQueue()) {
            core_->queue = provider->clientQueue();
        } else {
            core_->ownQueue = std::make_unique<SerialQueue>(QStringLiteral("cmio.framework"));
            core_->queue = core_->ownQueue.get();
        }
        for (const auto& device : provider->devices())
            core_->registerDevice(device, self);
    }
    std::weak_ptr<Core> weakCore = core_;
    provider->setDeviceAddedHandler([weakCore, self](const std::shared_ptr<ExtensionDevice>& device) {
        if (auto core = weakCore.lock()) {
            std::lock_guard lock(core->mutex);
            core->registerDevice(device, self);
        }
    });
    LC_LOG_INFO("[ExtensionFramework] service started with {} devices", provider->devices().size());
}

bool ExtensionFramework::isRunning() const
{
    std::lock_guard lock(core_->mutex);
    return core_->provider != nullptr;
}

HostClock& ExtensionFramework::clock() const
{
    return core_->clock;
}

ClientRef ExtensionFramework::connectClient(const ClientIdentity& identity, std::optional<ExtensionError>* refusal)
{
    if (!isRunning()) {
        if (refusal)
            *refusal = ExtensionError{ExtensionError::Code::notRunning, "the service is not running"};
        return nullptr;
    }
    ClientRef accepted;
    core_->onProvider([&] {
        auto client = std::make_shared<ExtensionClient>();
        {
            std::lock_guard lock(core_->mutex);
            client->clientID = "client-" + std::to_string(core_->nextClient++);
        }
        client->pid = identity.pid;
        client->uid = identity.uid;
        client->name = identity.name;
        if (auto error = core_->provider->source()->connectClient(client)) {
            if (refusal)
                *refusal = error;
            return;
        }
        std::lock_guard lock(core_->mutex);
        core_->clients[client->clientID] = Core::ClientEntry{client, {}};
        accepted = client;
    });
    return accepted;
}

void ExtensionFramework::disconnectClient(const ClientRef& client)
{
    if (!client || !isRunning())
        return;
    core_->onProvider([&] {
        std::map<ObjectId, int> starts;
        std::vector<ConsumeCompletion> waiting;
        std::vector<ExtensionStreamSource*> sources;
        {
            std::lock_guard lock(core_->mutex);
            const auto found = core_->clients.find(client->clientID);
            if (found == core_->clients.end())
                return;
            starts = found->second.starts;
            core_->clients.erase(found);
            for (auto it = core_->sinks.begin(); it != core_->sinks.end();) {
                if (it->first.first != client->clientID) {
                    ++it;
                    continue;
                }
                for (auto& completion : it->second.waiting)
                    waiting.push_back(std::move(completion));
                it = core_->sinks.erase(it);
            }
            for (const auto& [stream, count] : starts)
                for (int i = 0; i < count; ++i)
                    sources.push_back(core_->streams[stream].stream->source());
        }
        // Stops first, so that a provider's consume loop sees its stream stopped when the error arrives.
        for (auto* source : sources)
            source->stopStream();
        for (auto& completion : waiting)
            core_->queue->async([completion] { completion(nullptr, 0, 0, false, clientGone()); });
        core_->provider->source()->disconnectClient(client);
    });
}

std::vector<ExtensionFramework::DeviceInfo> ExtensionFramework::devices() const
{
    std::lock_guard lock(core_->mutex);
    std::vector<DeviceInfo> result;
    for (const auto& entry : core_->deviceEntries) {
        DeviceInfo info{entry.id, entry.device->localizedName(), entry.device->deviceID(),
            entry.device->legacyDeviceID(), {}};
        for (const auto& [id, stream] : core_->streams)
            if (stream.device == entry.id)
                info.streams.push_back({id, stream.stream->localizedName(), stream.stream->direction()});
        result.push_back(std::move(info));
    }
    return result;
}

std::optional<ExtensionFramework::PropertyDescription> ExtensionFramework::describeProperty(ObjectId object,
    const PropertyAddress& address)
{
    const auto target = core_->target(object);
    if (!target)
        return std::nullopt;
    std::optional<PropertyDescription> description;
    core_->onProvider([&] {
        const auto name = Core::nameFor(*target, address);
        if (!name)
            return;
        const auto state = Core::read(*target, *name).state(*name);
        description = PropertyDescription{!state || !state->readOnly};
    });
    return description;
}

CameraStatus ExtensionFramework::getProperty(ObjectId object, const PropertyAddress& address, PropertyValue* value)
{
    const auto target = core_->target(object);
    if (!target)
        return CameraStatus::badObject;
    CameraStatus status = CameraStatus::unknownProperty;
    core_->onProvider([&] {
        const auto name = Core::nameFor(*target, address);
        if (!name)
            return;
        const auto state = Core::read(*target, *name).state(*name);
        if (!state || std::holds_alternative<std::monostate>(state->value)) {
            status = CameraStatus::noValue;
            return;
        }
        *value = state->value;
        status = CameraStatus::ok;
    });
    return status;
}

CameraStatus ExtensionFramework::setProperty(ObjectId object, const PropertyAddress& address, const PropertyValue& value)
{
    const auto target = core_->target(object);
    if (!target)
        return CameraStatus::badObject;
    CameraStatus status = CameraStatus::unknownProperty;
    core_->onProvider([&] {
        const auto name = Core::nameFor(*target, address);
        if (!name)
            return;
        const auto state = Core::read(*target, *name).state(*name);
        if (state && state->readOnly) {
            status = CameraStatus::notSettable;
            return;
        }
        ExtensionProperties properties;
        properties.setValue(*name, value);
        status = Core::write(*target, properties) ? CameraStatus::refused : CameraStatus::ok;
    });
    return status;
}

CameraStatus ExtensionFramework::startStream(const ClientRef& client, ObjectId stream)
{
    if (!isRunning())
        return CameraStatus::notRunning;
    CameraStatus status = CameraStatus::ok;
    core_->onProvider([&] {
        auto* source = core_->streamSourceFor(client, stream, &status);
        if (!source)
            return;
        if (!source->authorizedToStartStream(client)) {
            status = CameraStatus::notPermitted;
            return;
        }
        if (auto error = source->startStream()) {
            LC_LOG_WARN("[ExtensionFramework] start refused for {}: {}", client->name, error->localizedDescription);
            status = CameraStatus::refused;
            return;
        }
        std::lock_guard lock(core_->mutex);
        ++core_->clients[client->clientID].starts[stream];
    });
    return status;
}

CameraStatus ExtensionFramework::stopStream(const ClientRef& client, ObjectId stream)
{
    if (!isRunning())
        return CameraStatus::notRunning;
    CameraStatus status = CameraStatus::ok;
    core_->onProvider([&] {
        auto* source = core_->streamSourceFor(client, stream, &status);
        if (!source)
            return;
        {
            std::lock_guard lock(core_->mutex);
            auto& starts = core_->clients[client->clientID].starts;
            if (starts[stream] <= 0)
                return;
            --starts[stream];
        }
        if (auto error = source->stopStream())
            status = CameraStatus::refused;
    });
    return status;
}

bool ExtensionFramework::isStreamRunning(ObjectId stream) const
{
    std::lock_guard lock(core_->mutex);
    for (const auto& [id, client] : core_->clients) {
        const auto found = client.starts.find(stream);
        if (found != client.starts.end() && found->second > 0)
            return true;
    }
    return false;
}

CameraStatus ExtensionFramework::openSinkQueue(const ClientRef& client, ObjectId stream, int* capacity)
{
    const auto target = core_->target(stream);
    if (!target || !target->stream)
        return CameraStatus::badObject;
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->isConnected(client))
            return CameraStatus::notRunning;
        if (core_->streams[stream].stream->direction() != StreamDirection::sink)
            return CameraStatus::unsupported;
    }
    int size = 1;
    core_->onProvider([&] {
        const auto& name = extensionProperty::streamSinkBufferQueueSize;
        if (target->stream->availableProperties().count(name) == 0)
            return;
        if (const auto value = target->stream->streamProperties({name}).integer(name); value && *value > 0)
            size = static_cast<int>(std::min<std::int64_t>(*value, 64));
    });
    std::lock_guard lock(core_->mutex);
    auto& state = core_->sinks[{client->clientID, stream}];
    state.capacity = size;
    if (capacity)
        *capacity = size;
    return CameraStatus::ok;
}

CameraStatus ExtensionFramework::enqueue(const ClientRef& client, ObjectId stream, SampleBufferRef buffer,
    std::function<void()> taken)
{
    if (!buffer)
        return CameraStatus::refused;
    std::unique_lock lock(core_->mutex);
    if (!core_->isConnected(client))
        return CameraStatus::notRunning;
    const auto sink = core_->sinks.find({client->clientID, stream});
    if (sink == core_->sinks.end())
        return CameraStatus::badObject;
    auto& state = sink->second;
    if (!state.waiting.empty()) {
        auto completion = std::move(state.waiting.front());
        state.waiting.pop_front();
        const std::uint64_t sequence = ++core_->streams[stream].sequenceNumber;
        SerialQueue* target = core_->queue;
        lock.unlock();
        Core::deliver(target, {std::move(buffer), std::move(taken)}, sequence, false, std::move(completion));
        return CameraStatus::ok;
    }
    if (static_cast<int>(state.pending.size()) >= state.capacity)
        return CameraStatus::refused;
    state.pending.push_back({std::move(buffer), std::move(taken)});
    return CameraStatus::ok;
}

void ExtensionFramework::addSourceOutput(ObjectId stream, std::shared_ptr<SourceOutput> output)
{
    std::lock_guard lock(core_->mutex);
    const auto found = core_->streams.find(stream);
    if (found != core_->streams.end() && output)
        found->second.outputs.push_back(std::move(output));
}

void ExtensionFramework::removeSourceOutput(ObjectId stream, const std::shared_ptr<SourceOutput>& output)
{
    std::lock_guard lock(core_->mutex);
    const auto found = core_->streams.find(stream);
    if (found == core_->streams.end())
        return;
    auto& outputs = found->second.outputs;
    std::erase(outputs, output);
}

std::uint64_t ExtensionFramework::consumeRequests() const
{
    std::lock_guard lock(core_->mutex);
    return core_->consumeRequests;
}

int ExtensionFramework::waitingConsumes() const
{
    std::lock_guard lock(core_->mutex);
    int count = 0;
    for (const auto& [key, state] : core_->sinks)
        count += static_cast<int>(state.waiting.size());
    return count;
}

std::uint64_t ExtensionFramework::scheduledOutputNotices(ObjectId stream) const
{
    std::lock_guard lock(core_->mutex);
    const auto found = core_->streams.find(stream);
    return found == core_->streams.end() ? 0 : found->second.notices;
}

void ExtensionFramework::drain()
{
    SerialQueue* queue = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        queue = core_->queue;
    }
    if (queue)
        queue->sync([] {});
}

} // namespace lc::cmio
