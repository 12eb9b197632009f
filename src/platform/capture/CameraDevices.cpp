#include "platform/capture/CameraDevices.h"

#include "platform/capture/GstCamera.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lc {

namespace {

QString stringProperty(GstStructure* properties, const char* key)
{
    const gchar* value = properties ? gst_structure_get_string(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

CameraDevice gstcamera::describe(GstDevice* device)
{
    CameraDevice camera;
    gchar* name = gst_device_get_display_name(device);
    camera.name = QString::fromUtf8(name ? name : "");
    g_free(name);
    GstStructure* properties = gst_device_get_properties(device);
    for (const char* key : {"node.name", "api.v4l2.path", "device.path", "object.path"}) {
        camera.id = stringProperty(properties, key);
        if (!camera.id.isEmpty())
            break;
    }
    if (camera.id.isEmpty())
        camera.id = camera.name;
    if (properties)
        gst_structure_free(properties);
    return camera;
}

GstDeviceMonitor* gstcamera::sharedMonitor()
{
    // GStreamer's device providers are shared by every monitor of the process, and a provider hands its
    // changes to one monitor only, the last one made: a second monitor, made for a quick look and
    // stopped again, silences the first. So the process keeps one camera monitor, started at its first
    // use and never stopped, for listing and watching alike. Nothing reads its bus (the list is asked of
    // the providers), so the bus drops its messages.
    static std::mutex mutex;
    static GstDeviceMonitor* monitor = nullptr;
    static bool started = false;
    std::lock_guard lock(mutex);
    if (!monitor) {
        ensureInitialised();
        monitor = gst_device_monitor_new();
        GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
        gst_device_monitor_add_filter(monitor, "Video/Source", caps);
        gst_caps_unref(caps);
        GstBus* bus = gst_device_monitor_get_bus(monitor);
        gst_bus_set_flushing(bus, TRUE);
        gst_object_unref(bus);
    }
    // A start that failed (no sound and video server yet) is tried again at the next use.
    if (!started && !(started = gst_device_monitor_start(monitor)))
        LC_LOG_WARN("[CameraDevices] the device monitor does not start");
    return started ? monitor : nullptr;
}

void gstcamera::ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::vector<gstcamera::Found> gstcamera::devices()
{
    std::vector<Found> found;
    GstDeviceMonitor* monitor = sharedMonitor();
    if (!monitor)
        return found;
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        found.push_back({describe(device), GstObjectHolder(device)});
    }
    g_list_free_full(list, gst_object_unref);
    return found;
}

std::vector<CameraDevice> CameraDevices::list()
{
    std::vector<CameraDevice> cameras;
    for (const gstcamera::Found& found : gstcamera::devices())
        cameras.push_back(found.camera);
    return cameras;
}

struct CameraDeviceWatch::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    std::thread thread;
    bool watching = false;
};

CameraDeviceWatch::CameraDeviceWatch(Handler handler) : impl_(std::make_unique<Impl>())
{
    impl_->watching = gstcamera::sharedMonitor() != nullptr;
    if (!impl_->watching) {
        LC_LOG_WARN("[CameraDevices] plugging is not followed");
        return;
    }
    // The shared monitor's list, read a few times a second and compared with the last: every camera
    // plugged in or out is reported once, whatever the providers announce, and a removed device is
    // known by what it was when it was there.
    impl_->thread = std::thread([impl = impl_.get(), known = CameraDevices::list(), handler = std::move(handler)]() mutable {
        auto has = [](const std::vector<CameraDevice>& cameras, const CameraDevice& camera) {
            return std::any_of(cameras.begin(), cameras.end(), [&](const CameraDevice& each) { return each.id == camera.id; });
        };
        std::unique_lock lock(impl->mutex);
        while (!impl->wake.wait_for(lock, std::chrono::milliseconds(250), [impl] { return impl->ending; })) {
            lock.unlock();
            const std::vector<CameraDevice> now = CameraDevices::list();
            for (const CameraDevice& camera : known)
                if (!has(now, camera))
                    handler(camera, false);
            for (const CameraDevice& camera : now)
                if (!has(known, camera))
                    handler(camera, true);
            known = now;
            lock.lock();
        }
    });
}

CameraDeviceWatch::~CameraDeviceWatch()
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ending = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

bool CameraDeviceWatch::isWatching() const
{
    return impl_->watching;
}

} // namespace lc
