#pragma once

// Publishes a source stream as a PipeWire camera: a Video/Source node (media role Camera) that drives
// itself, so PipeWire-aware programs and the camera portal list it. Each frame sent on the source stream
// is pushed to the node at once (converted to the negotiated BGRx/BGRA at the node's size when it differs).
// It follows the links from the node to tell who consumes it: every other node linked to its output is one
// consumer. While PipeWire is not running it tries again every two seconds, and after PipeWire restarts it
// publishes the node again.

#include "platform/cmio/SourceOutput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace lc::cmio {

class PipeWireCameraPublisher final : public SourceOutput {
public:
    struct Options {
        std::string nodeName;
        std::string description;
        int width = 1920;
        int height = 1080;
        int framesPerSecond = 30;
    };
    // The node ids consuming the node, after every change (empty when PipeWire went away). Called on the
    // PipeWire thread: it must not block.
    using ConsumersChanged = std::function<void(const std::set<std::uint32_t>& consumers)>;

    PipeWireCameraPublisher(Options options, ConsumersChanged consumersChanged);
    ~PipeWireCameraPublisher() override;
    PipeWireCameraPublisher(const PipeWireCameraPublisher&) = delete;
    PipeWireCameraPublisher& operator=(const PipeWireCameraPublisher&) = delete;

    void start();
    void stop();

    void sourceFrame(const SampleBufferRef& buffer, std::uint64_t hostTimeInNanoseconds) override;

    // The node's id in PipeWire while it is published, else 0.
    std::uint32_t nodeId() const;
    bool isStreaming() const;
    std::uint64_t framesPublished() const;
    // How many times the node has appeared in PipeWire (again after each restart of PipeWire).
    std::uint64_t timesPublished() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lc::cmio
