#pragma once

// The cameras of this computer as GStreamer's device monitor lists them (class "Video/Source": V4L2
// devices and PipeWire camera nodes), in the monitor's order. The one lookup of a camera by id, used
// by the camera list and by every capture of a camera. Any thread.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace lc {

struct CameraDevice {
    // Stable while the device stays plugged in: the PipeWire node's name, or the V4L2 device path.
    QString id;
    // What the user reads: the node's description, or the V4L2 card name.
    QString name;
    bool operator==(const CameraDevice&) const = default;
};

class CameraDevices {
public:
    // Every camera now, in the monitor's order; empty when there is none (or GStreamer cannot list).
    static std::vector<CameraDevice> list();
};

// Reports cameras plugged in and unplugged while it lives, on a thread of its own; no report runs or
// follows once it is destroyed.
class CameraDeviceWatch {
public:
    using Handler = std::function<void(const CameraDevice& device, bool connected)>;

    explicit CameraDeviceWatch(Handler handler);
    ~CameraDeviceWatch();
    CameraDeviceWatch(const CameraDeviceWatch&) = delete;
    CameraDeviceWatch& operator=(const CameraDeviceWatch&) = delete;

    bool isWatching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lc
