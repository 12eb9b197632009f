#include "platform/capture/CameraDevices.h"

#include "platform/capture/GstCamera.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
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

GstDeviceMonitor* gstcamera::newMonitor()
{
    ensureInitialised();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
    gst_device_monitor_add_filter(monitor, "Video/Source", caps);
    gst_caps_unref(caps);
    return monitor;
}

void gstcamera::ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::vector<gstcamera::Found> gstcamera::devices()
{
    std::vector<Found> found;
    GstDeviceMonitor* monitor = newMonitor();
    if (!gst_device_monitor_start(monitor)) {
        LC_LOG_WARN("[CameraDevices] the device monitor does not start");
        gst_object_unref(monitor);
        return found;
    }
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        found.push_back({describe(device), GstObjectHolder(device)});
    }
    g_list_free_full(list, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    return found;
}

std::vector<CameraDevice> CameraDevices::list()
{
    std::vector<CameraDevice> cameras;
    for (const gstcamera::Found& found : gstcamera::devices())
        cameras.push_back(found.camera);
    return cameras;
}

std::optional<CameraDevice> CameraDevices::find(const QString& id)
{
    for (const gstcamera::Found& found : gstcamera::devices())
        if (found.camera.id == id)
            return found.camera;
    return std::nullopt;
}

struct CameraDeviceWatch::Impl {
    GstDeviceMonitor* monitor = nullptr;
    std::atomic<bool> ending{false};
    std::thread thread;
    bool watching = false;
};

CameraDeviceWatch::CameraDeviceWatch(Handler handler) : impl_(std::make_unique<Impl>())
{
    impl_->monitor = gstcamera::newMonitor();
    GstBus* bus = gst_device_monitor_get_bus(impl_->monitor);
    impl_->watching = gst_device_monitor_start(impl_->monitor);
    if (!impl_->watching) {
        LC_LOG_WARN("[CameraDevices] the device monitor does not start: plugging is not followed");
        gst_object_unref(bus);
        return;
    }
    // Providers may announce the cameras that were there before the start as well: only a change
    // against what is known is reported. A removed device may have lost the properties its id was read
    // from, so what it was is kept per device object.
    std::vector<gstcamera::Found> known;
    GList* present = gst_device_monitor_get_devices(impl_->monitor);
    for (GList* item = present; item; item = item->next)
        known.push_back({gstcamera::describe(GST_DEVICE(item->data)), gstcamera::GstObjectHolder(GST_DEVICE(item->data))});
    g_list_free_full(present, gst_object_unref);
    impl_->thread = std::thread([impl = impl_.get(), bus, known = std::move(known), handler = std::move(handler)]() mutable {
        // The monitor's bus carries every change; a short wait lets the destructor end the thread.
        const auto kinds = static_cast<GstMessageType>(GST_MESSAGE_DEVICE_ADDED | GST_MESSAGE_DEVICE_REMOVED);
        while (!impl->ending) {
            GstMessage* message = gst_bus_timed_pop_filtered(bus, 100 * GST_MSECOND, kinds);
            if (!message)
                continue;
            GstDevice* device = nullptr;
            const bool connected = GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED;
            if (connected)
                gst_message_parse_device_added(message, &device);
            else
                gst_message_parse_device_removed(message, &device);
            gst_message_unref(message);
            if (!device)
                continue;
            std::optional<CameraDevice> changed;
            if (connected) {
                const CameraDevice camera = gstcamera::describe(device);
                const bool isKnown = std::any_of(known.begin(), known.end(), [&](const gstcamera::Found& found) {
                    return found.device.get() == device || found.camera.id == camera.id;
                });
                if (!isKnown) {
                    known.push_back({camera, gstcamera::GstObjectHolder(device)});
                    changed = camera;
                }
            } else {
                auto found = std::find_if(known.begin(), known.end(), [&](const gstcamera::Found& each) { return each.device.get() == device; });
                if (found == known.end()) {
                    const CameraDevice camera = gstcamera::describe(device);
                    found = std::find_if(known.begin(), known.end(), [&](const gstcamera::Found& each) { return each.camera.id == camera.id; });
                }
                if (found != known.end()) {
                    changed = found->camera;
                    known.erase(found);
                }
            }
            gst_object_unref(device);
            if (changed && !impl->ending)
                handler(*changed, connected);
        }
        known.clear();
        gst_object_unref(bus);
    });
}

CameraDeviceWatch::~CameraDeviceWatch()
{
    impl_->ending = true;
    if (impl_->thread.joinable())
        impl_->thread.join();
    if (impl_->watching)
        gst_device_monitor_stop(impl_->monitor);
    gst_object_unref(impl_->monitor);
}

bool CameraDeviceWatch::isWatching() const
{
    return impl_->watching;
}

} // namespace lc
