#pragma once

// Reads one PipeWire video node over a remote given as a file descriptor (what the ScreenCast
// portal opens), converts every buffer with libswscale and hands it on. Runs its own PipeWire
// thread loop; the callbacks run there. The stream is never moved to another node: when its node
// goes away (the desktop stopped sharing) or the remote closes, the error handler is told, once.

#include "platform/capture/CaptureTypes.h"

#include <QSize>

#include <functional>
#include <memory>
#include <mutex>

namespace lc {

class PipeWireVideoReceiver {
public:
    using FrameHandler = std::function<void(const CaptureSample&)>;
    using ErrorHandler = std::function<void(const CaptureError&)>;

    PipeWireVideoReceiver(FrameHandler onFrame, ErrorHandler onError);
    ~PipeWireVideoReceiver();
    PipeWireVideoReceiver(const PipeWireVideoReceiver&) = delete;
    PipeWireVideoReceiver& operator=(const PipeWireVideoReceiver&) = delete;

    // Takes ownership of `fd`; false (and the fd closed) when the remote cannot be reached.
    bool start(int fd, quint32 nodeId, CaptureError* error);
    // Size and format of the frames handed on; 0 keeps the node's size.
    void setOutput(int width, int height, PixelFormat format, bool preservesAspectRatio);
    void stop();
    // The node's picture size as negotiated; empty before the first format. Any thread.
    QSize nodeSize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lc
