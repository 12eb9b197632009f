#pragma once

// What the camera list and the camera stream share inside this layer: GStreamer's start, the device
// monitor for cameras, and a device found with its GStreamer object.

#include "platform/capture/CameraDevices.h"

#include <gst/gst.h>

#include <utility>
#include <vector>

namespace lc::gstcamera {

// Holds one reference to a GStreamer object.
class GstObjectHolder {
public:
    GstObjectHolder() = default;
    explicit GstObjectHolder(GstDevice* borrowed) : device_(borrowed ? GST_DEVICE(gst_object_ref(borrowed)) : nullptr) {}
    ~GstObjectHolder()
    {
        if (device_)
            gst_object_unref(device_);
    }
    GstObjectHolder(GstObjectHolder&& other) noexcept : device_(std::exchange(other.device_, nullptr)) {}
    GstObjectHolder& operator=(GstObjectHolder&& other) noexcept
    {
        std::swap(device_, other.device_);
        return *this;
    }
    GstObjectHolder(const GstObjectHolder&) = delete;
    GstObjectHolder& operator=(const GstObjectHolder&) = delete;
    GstDevice* get() const { return device_; }

private:
    GstDevice* device_ = nullptr;
};

struct Found {
    CameraDevice camera;
    GstObjectHolder device;
};

void ensureInitialised();
// The process's one monitor of "Video/Source" devices with raw video, started; null when it cannot start.
GstDeviceMonitor* sharedMonitor();
CameraDevice describe(GstDevice* device);
// Every camera now, with its device.
std::vector<Found> devices();

} // namespace lc::gstcamera
