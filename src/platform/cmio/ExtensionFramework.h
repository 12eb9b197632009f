#pragma once

// The framework a provider runs under: it numbers the provider's devices and streams, admits clients,
// answers their property reads and writes through the sources, starts and stops streams for them (and
// stops what a client left running when it goes), moves buffers from a client's sink queue to the
// provider's consume requests, and hands every frame sent on a source stream to the source's outputs.
//
// Transports sit on top: InProcessCameraSystem (clients in the same process, the test double) and
// ProviderService (clients over the camera socket, the PipeWire node and the loopback device). Every call
// into a source runs on the provider's queue.

#include "platform/cmio/CameraStatus.h"
#include "platform/cmio/ExtensionProvider.h"
#include "platform/cmio/HostClock.h"
#include "platform/cmio/SourceOutput.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lc::cmio {

using ObjectId = std::uint32_t;
// The provider's own properties are read on this object.
constexpr ObjectId kSystemObject = 1;

struct ClientIdentity {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string name;
};

class ExtensionFramework {
public:
    struct StreamInfo {
        ObjectId id = 0;
        std::string name;
        StreamDirection direction = StreamDirection::source;
    };
    struct DeviceInfo {
        ObjectId id = 0;
        std::string name;
        std::string uid;
        std::string legacyUid;
        std::vector<StreamInfo> streams;
    };
    struct PropertyDescription {
        bool settable = false;
    };

    explicit ExtensionFramework(HostClock& clock = HostClock::shared());
    ~ExtensionFramework();
    ExtensionFramework(const ExtensionFramework&) = delete;
    ExtensionFramework& operator=(const ExtensionFramework&) = delete;

    // Publishes the provider's devices; a missing provider is a programming error and ends the process.
    void startService(std::shared_ptr<ExtensionProvider> provider);
    bool isRunning() const;
    HostClock& clock() const;

    // Nothing (and `refusal`) when the provider does not accept the client.
    ClientRef connectClient(const ClientIdentity& identity, std::optional<ExtensionError>* refusal = nullptr);
    // Stops every start the client left running, fails its waiting consumes, then tells the provider.
    void disconnectClient(const ClientRef& client);

    std::vector<DeviceInfo> devices() const;
    std::optional<PropertyDescription> describeProperty(ObjectId object, const PropertyAddress& address);
    CameraStatus getProperty(ObjectId object, const PropertyAddress& address, PropertyValue* value);
    CameraStatus setProperty(ObjectId object, const PropertyAddress& address, const PropertyValue& value);

    CameraStatus startStream(const ClientRef& client, ObjectId stream);
    // Passes a stop to the provider only for a start of this client that is still running.
    CameraStatus stopStream(const ClientRef& client, ObjectId stream);
    // True while any client has a start of the stream running.
    bool isStreamRunning(ObjectId stream) const;

    // Opens the client's queue into a sink stream; `capacity` is the stream's buffer queue size.
    CameraStatus openSinkQueue(const ClientRef& client, ObjectId stream, int* capacity);
    // One buffer from the client's sink queue. `taken` runs when the provider has taken it (the client's
    // queue has room again); a buffer beyond the queue's capacity is refused.
    CameraStatus enqueue(const ClientRef& client, ObjectId stream, SampleBufferRef buffer, std::function<void()> taken);

    void addSourceOutput(ObjectId stream, std::shared_ptr<SourceOutput> output);
    void removeSourceOutput(ObjectId stream, const std::shared_ptr<SourceOutput>& output);

    // What the provider asked of the framework, for tests and benchmarks to wait on.
    std::uint64_t consumeRequests() const;
    int waitingConsumes() const;
    std::uint64_t scheduledOutputNotices(ObjectId stream) const;
    // Returns once the provider's queue has run everything handed to it so far.
    void drain();

private:
    class Core;
    std::shared_ptr<Core> core_;
};

} // namespace lc::cmio
