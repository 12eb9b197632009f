#pragma once

// The framework side that a provider's streams talk to once the service runs: frames sent to readers,
// buffers taken from a client's sink queue, and scheduled-output notices.

#include "platform/cmio/ExtensionClient.h"
#include "platform/cmio/ExtensionError.h"
#include "platform/cmio/SampleBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lc::cmio {

class ExtensionStream;

struct ScheduledOutput {
    std::uint64_t sequenceNumber = 0;
    std::uint64_t hostTimeInNanoseconds = 0;
};

// A consumed buffer (or none, with an error), its sequence number, discontinuity flags and whether more
// buffers wait behind it.
using ConsumeCompletion = std::function<void(SampleBufferRef buffer, std::uint64_t sequenceNumber,
    std::uint32_t discontinuity, bool hasMoreSampleBuffers, std::optional<ExtensionError> error)>;

class ExtensionHost {
public:
    virtual ~ExtensionHost() = default;
    virtual void streamDidSend(ExtensionStream& stream, SampleBufferRef buffer, std::uint32_t discontinuity,
        std::uint64_t hostTimeInNanoseconds) = 0;
    virtual void consumeSampleBuffer(ExtensionStream& stream, std::shared_ptr<const ExtensionClient> client,
        ConsumeCompletion completion) = 0;
    virtual void scheduledOutputChanged(ExtensionStream& stream, const ScheduledOutput& output) = 0;
};

} // namespace lc::cmio
