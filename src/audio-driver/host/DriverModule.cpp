#include "audio-driver/host/DriverModule.h"

#include "audio-driver/host/HostLog.h"

#include "platform/hal/HalHostClock.h"

#include <dlfcn.h>
#include <unistd.h>

namespace lc::audiohost {

std::unique_ptr<DriverModule> DriverModule::load(const std::string& path, const std::string& factoryName,
                                                 std::string* error)
{
    std::unique_ptr<DriverModule> module(new DriverModule);
    module->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle_) {
        *error = dlerror();
        return nullptr;
    }
    auto factory = reinterpret_cast<LCHalFactoryFunction>(dlsym(module->handle_, factoryName.c_str()));
    if (!factory) {
        *error = path + " has no " + factoryName;
        return nullptr;
    }
    const LCHalUUID plugInType = LC_HAL_PLUGIN_TYPE_UUID;
    void* made = factory(nullptr, &plugInType);
    if (!made) {
        *error = factoryName + " made no driver";
        return nullptr;
    }
    auto* unknown = static_cast<LCHalDriverInterface**>(made);
    const LCHalUUID driverInterface = LC_HAL_DRIVER_INTERFACE_UUID;
    void* driver = nullptr;
    if ((*unknown)->QueryInterface(made, &driverInterface, &driver) != kLCHalNoError || !driver) {
        *error = factoryName + ": no driver interface";
        return nullptr;
    }
    module->driver_ = static_cast<LCHalDriverRef>(driver);
    module->host_ = {propertiesChanged, requestChange, hostClockTime, hostClockTimebase, module.get()};
    if (const LCHalStatus status = module->calls().Initialize(module->driver_, &module->host_)) {
        *error = factoryName + ": Initialize answered " + std::to_string(status);
        return nullptr;
    }
    module->name_ = module->stringProperty(2, kLCHalPropertyName);
    return module;
}

DriverModule::~DriverModule()
{
    abortPendingChanges();
    if (driver_)
        calls().Release(driver_);
    // Unloading runs the driver's own clean-up (its request thread) before the code goes away.
    if (handle_)
        dlclose(handle_);
}

std::string DriverModule::stringProperty(LCHalObjectID object, uint32_t selector) const
{
    const LCHalPropertyAddress address{selector, kLCHalScopeGlobal, kLCHalElementMain};
    LCHalString value = nullptr;
    uint32_t size = 0;
    if (calls().GetPropertyData(driver_, object, getpid(), &address, 0, nullptr, sizeof value, &size, &value)
            != kLCHalNoError
        || size != sizeof value || !value)
        return {};
    return value;
}

uint32_t DriverModule::uint32Property(LCHalObjectID object, uint32_t selector, uint32_t scope) const
{
    const LCHalPropertyAddress address{selector, scope, kLCHalElementMain};
    uint32_t value = 0;
    uint32_t size = 0;
    if (calls().GetPropertyData(driver_, object, getpid(), &address, 0, nullptr, sizeof value, &size, &value)
        != kLCHalNoError)
        return 0;
    return value;
}

bool DriverModule::streamFormat(LCHalObjectID stream, LCHalStreamFormat& format) const
{
    const LCHalPropertyAddress address{kLCHalPropertyVirtualFormat, kLCHalScopeGlobal, kLCHalElementMain};
    uint32_t size = 0;
    return calls().GetPropertyData(driver_, stream, getpid(), &address, 0, nullptr, sizeof format, &size, &format)
            == kLCHalNoError
        && size == sizeof format;
}

void DriverModule::setChangeRequested(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

int DriverModule::performPendingChanges()
{
    std::vector<Change> changes;
    {
        std::lock_guard lock(mutex_);
        changes.swap(pending_);
    }
    int performed = 0;
    for (const Change& change : changes) {
        const LCHalStatus status =
            calls().PerformDeviceConfigurationChange(driver_, change.device, change.action, change.info);
        if (status == kLCHalNoError)
            ++performed;
        else
            calls().AbortDeviceConfigurationChange(driver_, change.device, change.action, change.info);
    }
    return performed;
}

void DriverModule::abortPendingChanges()
{
    std::vector<Change> changes;
    {
        std::lock_guard lock(mutex_);
        changes.swap(pending_);
    }
    for (const Change& change : changes)
        calls().AbortDeviceConfigurationChange(driver_, change.device, change.action, change.info);
}

LCHalStatus DriverModule::propertiesChanged(const LCHalHostInterface*, LCHalObjectID, uint32_t,
                                            const LCHalPropertyAddress*)
{
    // Nothing the nodes show depends on the properties that can change (mute, stream activity).
    return kLCHalNoError;
}

LCHalStatus DriverModule::requestChange(const LCHalHostInterface* host, LCHalObjectID device, uint64_t action,
                                        void* info)
{
    auto* self = static_cast<DriverModule*>(host->context);
    std::function<void()> wake;
    {
        std::lock_guard lock(self->mutex_);
        self->pending_.push_back({device, action, info});
        wake = self->wake_;
    }
    if (wake)
        wake();
    return kLCHalNoError;
}

uint64_t DriverModule::hostClockTime(const LCHalHostInterface*)
{
    return LCHalHostClockNow();
}

void DriverModule::hostClockTimebase(const LCHalHostInterface*, uint32_t* numerator, uint32_t* denominator)
{
    LCHalHostClockTimebase(numerator, denominator);
}

} // namespace lc::audiohost
