#pragma once

// A reader of a source stream inside the provider's process: the PipeWire camera node, the loopback video
// device, or a test. It is called on whichever thread sent the frame and must not block.

#include "platform/cmio/SampleBuffer.h"

#include <cstdint>

namespace lc::cmio {

class SourceOutput {
public:
    virtual ~SourceOutput() = default;
    virtual void sourceFrame(const SampleBufferRef& buffer, std::uint64_t hostTimeInNanoseconds) = 0;
};

} // namespace lc::cmio
