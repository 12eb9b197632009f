// Entry of the loopback driver: the factory, reference counting, initialisation, configuration
// changes and the driver table. The same source is built as the speakers and the microphone driver.

#include "audio-driver/BuildConstants.h"
#include "audio-driver/DriverState.h"

#include "platform/hal/HalHostClock.h"

#include <cstring>

namespace lc::loopback {

namespace {

bool sameUUID(const LCHalUUID& a, const LCHalUUID& b)
{
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

int32_t queryInterface(void* driver, const LCHalUUID* interfaceID, void** outInterface)
{
    if (!isDriver(driver))
        return kLCHalBadObjectError;
    if (!outInterface || !interfaceID)
        return kLCHalIllegalOperationError;
    const LCHalUUID unknown = LC_HAL_IUNKNOWN_UUID;
    const LCHalUUID driverInterface = LC_HAL_DRIVER_INTERFACE_UUID;
    if (!sameUUID(*interfaceID, unknown) && !sameUUID(*interfaceID, driverInterface))
        return LC_HAL_E_NOINTERFACE;
    DriverState& s = state();
    {
        std::lock_guard lock(s.refCountMutex);
        if (s.plugInRefCount < UINT32_MAX)
            ++s.plugInRefCount;
    }
    *outInterface = driverRef();
    return kLCHalNoError;
}

uint32_t addRef(void* driver)
{
    if (!isDriver(driver))
        return 0;
    DriverState& s = state();
    std::lock_guard lock(s.refCountMutex);
    if (s.plugInRefCount < UINT32_MAX)
        ++s.plugInRefCount;
    return s.plugInRefCount;
}

uint32_t release(void* driver)
{
    if (!isDriver(driver))
        return 0;
    // Nothing is freed at zero: the state lives as long as the module.
    DriverState& s = state();
    std::lock_guard lock(s.refCountMutex);
    if (s.plugInRefCount > 0)
        --s.plugInRefCount;
    return s.plugInRefCount;
}

LCHalStatus initialize(LCHalDriverRef driver, const LCHalHostInterface* host)
{
    if (!isDriver(driver))
        return kLCHalBadObjectError;
    DriverState& s = state();
    s.host.store(host);
    double rate = 0;
    {
        std::lock_guard lock(s.stateMutex);
        rate = s.currentFormat.sampleRate;
    }
    std::lock_guard lock(s.ioLock);
    s.hostTicksPerFrame = s.ticksPerFrame(rate);
    return kLCHalNoError;
}

LCHalStatus createDevice(LCHalDriverRef driver, const void*, const LCHalClientInfo*, LCHalObjectID*)
{
    return isDriver(driver) ? kLCHalUnsupportedOperationError : kLCHalBadObjectError;
}

LCHalStatus destroyDevice(LCHalDriverRef driver, LCHalObjectID)
{
    return isDriver(driver) ? kLCHalUnsupportedOperationError : kLCHalBadObjectError;
}

LCHalStatus deviceClient(LCHalDriverRef driver, LCHalObjectID device, const LCHalClientInfo*)
{
    return isDriver(driver) && device == kDeviceObject ? kLCHalNoError : kLCHalBadObjectError;
}

LCHalStatus performConfigurationChange(LCHalDriverRef driver, LCHalObjectID device, uint64_t action, void* info)
{
    if (!isDriver(driver) || device != kDeviceObject || action != kLCHalConfigurationChangeFormat)
        return kLCHalBadObjectError;
    if (!info)
        return kLCHalIllegalOperationError;
    auto* format = static_cast<LCHalStreamFormat*>(info);
    DriverState& s = state();
    {
        std::lock_guard lock(s.stateMutex);
        s.currentFormat = *format;
        s.channelLayoutTag = layoutTagForChannels(format->channelsPerFrame);
        std::lock_guard ioLock(s.ioLock);
        s.hostTicksPerFrame = s.ticksPerFrame(format->sampleRate);
        s.ioChannels.store(format->channelsPerFrame);
    }
    delete format;
    return kLCHalNoError;
}

LCHalStatus abortConfigurationChange(LCHalDriverRef driver, LCHalObjectID device, uint64_t action, void* info)
{
    if (!isDriver(driver) || device != kDeviceObject)
        return kLCHalBadObjectError;
    // The block was made by us for this change; an aborted change still hands it back.
    if (action == kLCHalConfigurationChangeFormat)
        delete static_cast<LCHalStreamFormat*>(info);
    return kLCHalNoError;
}

LCHalDriverInterface driverInterface = {
    nullptr,
    queryInterface,
    addRef,
    release,
    initialize,
    createDevice,
    destroyDevice,
    deviceClient,
    deviceClient,
    performConfigurationChange,
    abortConfigurationChange,
    hasProperty,
    isPropertySettable,
    getPropertyDataSize,
    getPropertyData,
    setPropertyData,
    startIO,
    stopIO,
    getZeroTimeStamp,
    willDoIOOperation,
    beginOrEndIOOperation,
    doIOOperation,
    beginOrEndIOOperation,
};
LCHalDriverInterface* driverInterfacePointer = &driverInterface;

// Made when the module loads, before anyone can call the factory.
DriverState processState;

} // namespace

LCHalStreamFormat initialFormat()
{
    LCHalStreamFormat format{};
    format.sampleRate = kSampleRate;
    format.formatID = kLCHalFormatLinearPCM;
    format.formatFlags = kLCHalFormatFlagIsFloat | kLCHalFormatFlagIsPacked;
    format.bytesPerPacket = 8;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 8;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return format;
}

uint32_t layoutTagForChannels(uint32_t channels)
{
    switch (channels) {
    case 1: return kLCHalLayoutTagMono;
    case 2: return kLCHalLayoutTagStereo;
    case 3: return kLCHalLayoutTagMPEG_3_0_A;
    case 4: return kLCHalLayoutTagQuadraphonic;
    case 5: return kLCHalLayoutTagMPEG_5_0_A;
    case 6: return kLCHalLayoutTagMPEG_5_1_A;
    default: return kLCHalLayoutTagUnknown;
    }
}

uint64_t DriverState::hostClockNow() const
{
    const LCHalHostInterface* h = host.load();
    return h && h->GetHostClockTime ? h->GetHostClockTime(h) : LCHalHostClockNow();
}

double DriverState::ticksPerFrame(double sampleRate) const
{
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    const LCHalHostInterface* h = host.load();
    if (h && h->GetHostClockTimebase)
        h->GetHostClockTimebase(h, &numerator, &denominator);
    else
        LCHalHostClockTimebase(&numerator, &denominator);
    if (numerator == 0 || sampleRate <= 0)
        return 0;
    return (1000000000.0 * denominator) / (double(numerator) * sampleRate);
}

DriverState& state()
{
    return processState;
}

LCHalDriverRef driverRef()
{
    return &driverInterfacePointer;
}

bool isDriver(const void* driver)
{
    return driver == driverRef();
}

} // namespace lc::loopback

extern "C" __attribute__((visibility("default"))) void* LC_LOOPBACK_FACTORY(void* /*allocator*/,
                                                                              const LCHalUUID* requestedType)
{
    const LCHalUUID plugInType = LC_HAL_PLUGIN_TYPE_UUID;
    if (!requestedType || std::memcmp(requestedType->bytes, plugInType.bytes, sizeof plugInType.bytes) != 0)
        return nullptr;
    return lc::loopback::driverRef();
}

extern "C" __attribute__((visibility("default"))) void InjectAudioSamples(const float* samples, uint32_t frameCount)
{
    lc::loopback::injectAudioSamples(samples, frameCount);
}
