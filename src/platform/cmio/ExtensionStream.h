#pragma once

// A stream of a device: a source that clients read, or a sink that one client writes into. The stream
// object is the provider's handle on the framework: it sends frames, asks for a client's next buffer and
// reports scheduled output. Before the service runs, frames go nowhere and consumes fail.

#include "platform/cmio/ExtensionHost.h"
#include "platform/cmio/ExtensionStreamSource.h"

#include <memory>
#include <mutex>
#include <string>

namespace lc::cmio {

enum class StreamDirection { source, sink };
enum class StreamClockType { hostTime };

class ExtensionStream {
public:
    static std::shared_ptr<ExtensionStream> make(std::string localizedName, std::string streamID,
        StreamDirection direction, StreamClockType clockType, ExtensionStreamSource* source);

    const std::string& localizedName() const { return localizedName_; }
    const std::string& streamID() const { return streamID_; }
    StreamDirection direction() const { return direction_; }
    StreamClockType clockType() const { return clockType_; }
    ExtensionStreamSource* source() const { return source_; }

    void sendSampleBuffer(SampleBufferRef buffer, std::uint32_t discontinuity, std::uint64_t hostTimeInNanoseconds);
    // `completion` runs once, on the framework's queue, when the client's next buffer is there or with an error.
    void consumeSampleBufferFromClient(std::shared_ptr<const ExtensionClient> client, ConsumeCompletion completion);
    void notifyScheduledOutputChanged(const ScheduledOutput& output);

    // The framework attaches itself when the service starts.
    void attachHost(std::weak_ptr<ExtensionHost> host);

private:
    ExtensionStream(std::string localizedName, std::string streamID, StreamDirection direction,
        StreamClockType clockType, ExtensionStreamSource* source);
    std::shared_ptr<ExtensionHost> host() const;

    std::string localizedName_;
    std::string streamID_;
    StreamDirection direction_;
    StreamClockType clockType_;
    ExtensionStreamSource* source_;
    mutable std::mutex mutex_;
    std::weak_ptr<ExtensionHost> host_;
};

} // namespace lc::cmio
