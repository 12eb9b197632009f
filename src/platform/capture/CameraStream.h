#pragma once

// Captures one camera (found by id through CameraDevices) in its own default format, converted to I420
// pictures that are handed on, one at a time, on GStreamer's streaming thread; late pictures are dropped,
// never queued. Stopping releases the device at once, so another program can open it.

#include "platform/capture/CameraDevices.h"
#include "platform/media/PixelBuffer.h"

#include <functional>
#include <memory>

namespace lc {

class CameraStream {
public:
    using FrameHandler = std::function<void(const PixelBuffer& frame)>;

    CameraStream();
    ~CameraStream();
    CameraStream(const CameraStream&) = delete;
    CameraStream& operator=(const CameraStream&) = delete;

    // Replaces a running capture. False, with `error`, when the camera is gone or cannot be opened.
    bool start(const QString& cameraId, FrameHandler handler, QString* error = nullptr);
    // Returns once the device is closed; no handler call runs or follows then.
    void stop();
    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lc
