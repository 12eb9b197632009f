// The property operations of the loopback driver: which object answers which selector, with what
// size and value, and which can be set.

#include "audio-driver/BuildConstants.h"
#include "audio-driver/DriverState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace lc::loopback {

namespace {

enum class Shape {
    scalar,      // a buffer smaller than the value answers '!siz'
    list,        // as many items as fit
    wholeOrNone, // with less room than the whole value, nothing
};

// One property value as the driver answers it.
struct Value {
    std::array<uint8_t, 160> bytes{};
    uint32_t size = 0;
    uint32_t itemSize = 0;
    Shape shape = Shape::scalar;

    template <typename T>
    void set(const T& value)
    {
        static_assert(sizeof(T) <= sizeof bytes);
        std::memcpy(bytes.data(), &value, sizeof value);
        size = sizeof value;
    }
    void setIds(std::initializer_list<uint32_t> ids)
    {
        size = 0;
        for (uint32_t id : ids) {
            std::memcpy(bytes.data() + size, &id, sizeof id);
            size += sizeof id;
        }
        itemSize = sizeof(uint32_t);
        shape = Shape::list;
    }
};

bool validObject(LCHalObjectID object)
{
    return object >= kPlugInObject && object <= kMuteControlObject;
}

bool isStream(LCHalObjectID object)
{
    return object == kInputStreamObject || object == kOutputStreamObject;
}

bool inputOrOutput(uint32_t scope)
{
    return scope == kLCHalScopeInput || scope == kLCHalScopeOutput;
}

// The device selectors that exist only in the input and output scopes.
bool deviceSelectorNeedsDirection(uint32_t selector)
{
    switch (selector) {
    case kLCHalPropertyDeviceCanBeDefault:
    case kLCHalPropertyDeviceCanBeSystemDefault:
    case kLCHalPropertyPreferredChannelsForStereo:
    case kLCHalPropertyPreferredChannelLayout:
        return true;
    default:
        return false;
    }
}

bool knows(LCHalObjectID object, const LCHalPropertyAddress& address)
{
    const uint32_t s = address.selector;
    const bool common = s == kLCHalPropertyBaseClass || s == kLCHalPropertyClass || s == kLCHalPropertyOwner;
    switch (object) {
    case kPlugInObject:
        return common || s == kLCHalPropertyManufacturer || s == kLCHalPropertyOwnedObjects
            || s == kLCHalPropertyDeviceList || s == kLCHalPropertyTranslateUIDToDevice
            || s == kLCHalPropertyResourceBundle;
    case kDeviceObject:
        if (deviceSelectorNeedsDirection(s))
            return inputOrOutput(address.scope);
        switch (s) {
        case kLCHalPropertyBaseClass: case kLCHalPropertyClass: case kLCHalPropertyOwner:
        case kLCHalPropertyName: case kLCHalPropertyManufacturer: case kLCHalPropertyOwnedObjects:
        case kLCHalPropertyDeviceUID: case kLCHalPropertyModelUID: case kLCHalPropertyTransportType:
        case kLCHalPropertyRelatedDevices: case kLCHalPropertyClockDomain: case kLCHalPropertyDeviceIsAlive:
        case kLCHalPropertyDeviceIsRunning: case kLCHalPropertyLatency: case kLCHalPropertySafetyOffset:
        case kLCHalPropertyStreams: case kLCHalPropertyControlList: case kLCHalPropertyNominalSampleRate:
        case kLCHalPropertyAvailableNominalSampleRates: case kLCHalPropertyIsHidden:
        case kLCHalPropertyZeroTimeStampPeriod:
            return true;
        default:
            return false;
        }
    case kInputStreamObject:
    case kOutputStreamObject:
        switch (s) {
        case kLCHalPropertyBaseClass: case kLCHalPropertyClass: case kLCHalPropertyOwner:
        case kLCHalPropertyOwnedObjects: case kLCHalPropertyStreamIsActive: case kLCHalPropertyStreamDirection:
        case kLCHalPropertyTerminalType: case kLCHalPropertyStartingChannel: case kLCHalPropertyLatency:
        case kLCHalPropertyVirtualFormat: case kLCHalPropertyPhysicalFormat:
        case kLCHalPropertyAvailableVirtualFormats: case kLCHalPropertyAvailablePhysicalFormats:
            return true;
        default:
            return false;
        }
    case kMuteControlObject:
        return common || s == kLCHalPropertyOwnedObjects || s == kLCHalPropertyControlScope
            || s == kLCHalPropertyControlElement || s == kLCHalPropertyBooleanValue;
    default:
        return false;
    }
}

bool settable(LCHalObjectID object, uint32_t selector)
{
    switch (object) {
    case kDeviceObject:
        return selector == kLCHalPropertyNominalSampleRate;
    case kInputStreamObject:
    case kOutputStreamObject:
        return selector == kLCHalPropertyStreamIsActive || selector == kLCHalPropertyVirtualFormat
            || selector == kLCHalPropertyPhysicalFormat;
    case kMuteControlObject:
        return selector == kLCHalPropertyBooleanValue;
    default:
        return false;
    }
}

LCHalRangedFormat availableFormat()
{
    LCHalRangedFormat ranged{};
    ranged.format = initialFormat();
    ranged.sampleRateRange = {kSampleRate, kSampleRate};
    return ranged;
}

struct LayoutEntry {
    uint32_t channels;
    std::array<uint32_t, 6> labels;
};

constexpr std::array<LayoutEntry, 6> kLayouts = {{
    {1, {kLCHalChannelLabelMono}},
    {2, {kLCHalChannelLabelLeft, kLCHalChannelLabelRight}},
    {3, {kLCHalChannelLabelLeft, kLCHalChannelLabelRight, kLCHalChannelLabelCenter}},
    {4, {kLCHalChannelLabelLeft, kLCHalChannelLabelRight, kLCHalChannelLabelLeftSurround,
         kLCHalChannelLabelRightSurround}},
    {5, {kLCHalChannelLabelLeft, kLCHalChannelLabelRight, kLCHalChannelLabelLeftSurround,
         kLCHalChannelLabelRightSurround, kLCHalChannelLabelCenter}},
    {6, {kLCHalChannelLabelLeft, kLCHalChannelLabelRight, kLCHalChannelLabelCenter, kLCHalChannelLabelLFEScreen,
         kLCHalChannelLabelLeftSurround, kLCHalChannelLabelRightSurround}},
}};

// The channel count and layout tag, read together.
void readLayout(uint32_t& channels, uint32_t& tag)
{
    DriverState& s = state();
    std::lock_guard lock(s.stateMutex);
    channels = s.currentFormat.channelsPerFrame;
    tag = s.channelLayoutTag;
}

LCHalStatus plugInValue(const LCHalPropertyAddress& address, uint32_t qualifierSize, const void* qualifier,
                        bool forData, Value& v)
{
    switch (address.selector) {
    case kLCHalPropertyBaseClass: v.set(kLCHalObjectClassID); break;
    case kLCHalPropertyClass: v.set(kLCHalPlugInClassID); break;
    case kLCHalPropertyOwner: v.set(uint32_t(0)); break;
    case kLCHalPropertyManufacturer: v.set(LCHalString(kPlugInManufacturer)); break;
    case kLCHalPropertyOwnedObjects:
    case kLCHalPropertyDeviceList: v.setIds({kDeviceObject}); break;
    case kLCHalPropertyTranslateUIDToDevice: {
        uint32_t device = 0;
        if (forData) {
            if (!qualifier || qualifierSize != sizeof(LCHalString))
                return kLCHalBadPropertySizeError;
            LCHalString uid = nullptr;
            std::memcpy(&uid, qualifier, sizeof uid);
            if (uid && std::strcmp(uid, kDeviceUID) == 0)
                device = kDeviceObject;
        }
        v.set(device);
        break;
    }
    case kLCHalPropertyResourceBundle: v.set(LCHalString("")); break;
    default: return kLCHalUnknownPropertyError;
    }
    return kLCHalNoError;
}

LCHalStatus deviceValue(const LCHalPropertyAddress& address, Value& v)
{
    DriverState& s = state();
    const uint32_t scope = address.scope;
    switch (address.selector) {
    case kLCHalPropertyBaseClass: v.set(kLCHalObjectClassID); break;
    case kLCHalPropertyClass: v.set(kLCHalDeviceClassID); break;
    case kLCHalPropertyOwner: v.set(kPlugInObject); break;
    case kLCHalPropertyName: v.set(LCHalString(kDeviceName)); break;
    case kLCHalPropertyManufacturer: v.set(LCHalString(kDeviceManufacturer)); break;
    case kLCHalPropertyOwnedObjects:
        if (scope == kLCHalScopeGlobal)
            v.setIds({kInputStreamObject, kOutputStreamObject, kMuteControlObject});
        else if (scope == kLCHalScopeInput)
            v.setIds({kInputStreamObject});
        else if (scope == kLCHalScopeOutput)
            v.setIds({kOutputStreamObject, kMuteControlObject});
        else
            v.setIds({});
        break;
    case kLCHalPropertyDeviceUID: v.set(LCHalString(kDeviceUID)); break;
    case kLCHalPropertyModelUID: v.set(LCHalString(kModelUID)); break;
    case kLCHalPropertyTransportType: v.set(kLCHalTransportTypeVirtual); break;
    case kLCHalPropertyRelatedDevices: v.setIds({kDeviceObject}); break;
    case kLCHalPropertyClockDomain: v.set(uint32_t(0)); break;
    case kLCHalPropertyDeviceIsAlive: v.set(uint32_t(1)); break;
    case kLCHalPropertyDeviceIsRunning: {
        std::lock_guard lock(s.stateMutex);
        v.set(uint32_t(s.ioCount > 0 ? 1 : 0));
        break;
    }
    case kLCHalPropertyDeviceCanBeDefault:
    case kLCHalPropertyDeviceCanBeSystemDefault: v.set(uint32_t(1)); break;
    case kLCHalPropertyLatency: v.set(uint32_t(scope == kLCHalScopeOutput ? kOutputLatencyFrames : 0)); break;
    case kLCHalPropertySafetyOffset: v.set(uint32_t(0)); break;
    case kLCHalPropertyStreams:
        if (scope == kLCHalScopeGlobal)
            v.setIds({kInputStreamObject, kOutputStreamObject});
        else if (scope == kLCHalScopeInput)
            v.setIds({kInputStreamObject});
        else if (scope == kLCHalScopeOutput)
            v.setIds({kOutputStreamObject});
        else
            v.setIds({});
        break;
    case kLCHalPropertyControlList: v.setIds({kMuteControlObject}); break;
    case kLCHalPropertyNominalSampleRate: {
        std::lock_guard lock(s.stateMutex);
        v.set(s.currentFormat.sampleRate);
        break;
    }
    case kLCHalPropertyAvailableNominalSampleRates:
        v.set(LCHalValueRange{kSampleRate, kSampleRate});
        v.shape = Shape::wholeOrNone;
        break;
    case kLCHalPropertyIsHidden: v.set(uint32_t(0)); break;
    case kLCHalPropertyPreferredChannelsForStereo: {
        uint32_t channels = 0;
        uint32_t tag = 0;
        readLayout(channels, tag);
        const bool stereo = channels >= 1 && channels <= 6 ? channels != 1 : LC_HAL_LAYOUT_CHANNELS(tag) >= 2;
        v.set(std::array<uint32_t, 2>{1, stereo ? 2u : 1u});
        break;
    }
    case kLCHalPropertyPreferredChannelLayout: {
        uint32_t channels = 0;
        uint32_t tag = 0;
        readLayout(channels, tag);
        // The tag is derived from the channel count; a host that handed us some other format must not
        // bring the whole audio host down, so a mismatch is an error answer rather than an abort.
        if (channels != LC_HAL_LAYOUT_CHANNELS(tag) || channels > kLayouts.size())
            return kLCHalUnspecifiedError;
        LCHalChannelLayout header{};
        header.tag = kLCHalLayoutTagUseChannelDescriptions;
        header.numberDescriptions = channels;
        std::memcpy(v.bytes.data(), &header, offsetof(LCHalChannelLayout, descriptions));
        for (uint32_t c = 0; c < channels; ++c) {
            LCHalChannelDescription description{};
            description.label = kLayouts[channels - 1].labels[c];
            std::memcpy(v.bytes.data() + offsetof(LCHalChannelLayout, descriptions) + c * sizeof description,
                        &description, sizeof description);
        }
        v.size = uint32_t(offsetof(LCHalChannelLayout, descriptions) + channels * sizeof(LCHalChannelDescription));
        break;
    }
    case kLCHalPropertyZeroTimeStampPeriod: v.set(kPeriodFrames); break;
    default: return kLCHalUnknownPropertyError;
    }
    return kLCHalNoError;
}

LCHalStatus streamValue(LCHalObjectID object, const LCHalPropertyAddress& address, Value& v)
{
    DriverState& s = state();
    switch (address.selector) {
    case kLCHalPropertyBaseClass: v.set(kLCHalObjectClassID); break;
    case kLCHalPropertyClass: v.set(kLCHalStreamClassID); break;
    case kLCHalPropertyOwner: v.set(kDeviceObject); break;
    case kLCHalPropertyOwnedObjects: v.setIds({}); break;
    case kLCHalPropertyStreamIsActive: {
        std::lock_guard lock(s.stateMutex);
        v.set(uint32_t(object == kInputStreamObject ? s.inputStreamActive : s.outputStreamActive));
        break;
    }
    case kLCHalPropertyStreamDirection: v.set(uint32_t(object == kInputStreamObject ? 1 : 0)); break;
    case kLCHalPropertyTerminalType: v.set(kLCHalTerminalTypeLine); break;
    case kLCHalPropertyStartingChannel: v.set(uint32_t(1)); break;
    case kLCHalPropertyLatency: v.set(uint32_t(0)); break;
    case kLCHalPropertyVirtualFormat:
    case kLCHalPropertyPhysicalFormat: {
        std::lock_guard lock(s.stateMutex);
        v.set(s.currentFormat);
        break;
    }
    case kLCHalPropertyAvailableVirtualFormats:
    case kLCHalPropertyAvailablePhysicalFormats:
        v.set(availableFormat());
        v.shape = Shape::wholeOrNone;
        break;
    default: return kLCHalUnknownPropertyError;
    }
    return kLCHalNoError;
}

LCHalStatus muteValue(const LCHalPropertyAddress& address, Value& v)
{
    DriverState& s = state();
    switch (address.selector) {
    case kLCHalPropertyBaseClass: v.set(kLCHalBooleanControlClassID); break;
    case kLCHalPropertyClass: v.set(kLCHalMuteControlClassID); break;
    case kLCHalPropertyOwner: v.set(kDeviceObject); break;
    case kLCHalPropertyOwnedObjects: v.setIds({}); break;
    case kLCHalPropertyControlScope: v.set(kLCHalScopeOutput); break;
    case kLCHalPropertyControlElement: v.set(uint32_t(0)); break;
    case kLCHalPropertyBooleanValue: {
        std::lock_guard lock(s.stateMutex);
        v.set(uint32_t(s.outputMute));
        break;
    }
    default: return kLCHalUnknownPropertyError;
    }
    return kLCHalNoError;
}

LCHalStatus readValue(LCHalObjectID object, const LCHalPropertyAddress& address, uint32_t qualifierSize,
                      const void* qualifier, bool forData, Value& v)
{
    if (!knows(object, address))
        return kLCHalUnknownPropertyError;
    switch (object) {
    case kPlugInObject: return plugInValue(address, qualifierSize, qualifier, forData, v);
    case kDeviceObject: return deviceValue(address, v);
    case kInputStreamObject:
    case kOutputStreamObject: return streamValue(object, address, v);
    default: return muteValue(address, v);
    }
}

void notify(LCHalObjectID object, uint32_t selector, uint32_t scope)
{
    const LCHalHostInterface* host = state().host.load();
    if (!host || !host->PropertiesChanged)
        return;
    const LCHalPropertyAddress changed{selector, scope, kLCHalElementMain};
    host->PropertiesChanged(host, object, 1, &changed);
}

// Sets a byte flag under the state lock; true when it changed.
bool setFlag(uint8_t& flag, uint32_t value)
{
    std::lock_guard lock(state().stateMutex);
    const uint8_t next = value != 0 ? 1 : 0;
    const bool changed = flag != next;
    flag = next;
    return changed;
}

LCHalStatus setStreamFormat(LCHalObjectID object, uint32_t dataSize, const void* data)
{
    if (dataSize != sizeof(LCHalStreamFormat))
        return kLCHalBadPropertySizeError;
    LCHalStreamFormat requested;
    std::memcpy(&requested, data, sizeof requested);
    const uint32_t channels = requested.channelsPerFrame;
    if (requested.formatID != kLCHalFormatLinearPCM
        || requested.formatFlags != (kLCHalFormatFlagIsFloat | kLCHalFormatFlagIsPacked)
        || requested.bitsPerChannel != 32 || requested.bytesPerPacket != 4 * channels
        || requested.framesPerPacket != 1 || requested.bytesPerFrame != requested.bytesPerPacket)
        return kLCHalUnsupportedFormatError;
    if (channels != 2 || requested.sampleRate != kSampleRate)
        return kLCHalIllegalOperationError;
    DriverState& s = state();
    bool differs = false;
    {
        std::lock_guard lock(s.stateMutex);
        differs = std::memcmp(&requested, &s.currentFormat, sizeof requested) != 0;
    }
    if (differs)
        s.requests.request(s.host.load(), requested);
    notify(object, kLCHalPropertyPreferredChannelLayout, kLCHalScopeOutput);
    return kLCHalNoError;
}

LCHalStatus setNominalRate(uint32_t dataSize, const void* data)
{
    if (dataSize != sizeof(double))
        return kLCHalBadPropertySizeError;
    double rate = 0;
    std::memcpy(&rate, data, sizeof rate);
    if (rate != kSampleRate)
        return kLCHalIllegalOperationError;
    DriverState& s = state();
    LCHalStreamFormat format;
    {
        std::lock_guard lock(s.stateMutex);
        if (s.currentFormat.sampleRate == rate)
            return kLCHalNoError;
        format = s.currentFormat;
    }
    format.sampleRate = rate;
    s.requests.request(s.host.load(), format);
    return kLCHalNoError;
}

// The checks every property operation starts with.
LCHalStatus commonChecks(LCHalDriverRef driver, LCHalObjectID object, const LCHalPropertyAddress* address,
                         const void* out)
{
    if (!isDriver(driver))
        return kLCHalBadObjectError;
    if (!address || !out)
        return kLCHalIllegalOperationError;
    if (!validObject(object))
        return kLCHalBadObjectError;
    return kLCHalNoError;
}

} // namespace

bool hasProperty(LCHalDriverRef driver, LCHalObjectID object, pid_t, const LCHalPropertyAddress* address)
{
    if (!isDriver(driver) || !address || !validObject(object) || !knows(object, *address))
        return false;
    if (object == kDeviceObject)
        return true;
    return address->scope == kLCHalScopeGlobal && address->element == kLCHalElementMain;
}

LCHalStatus isPropertySettable(LCHalDriverRef driver, LCHalObjectID object, pid_t,
                               const LCHalPropertyAddress* address, bool* outSettable)
{
    if (const LCHalStatus status = commonChecks(driver, object, address, outSettable))
        return status;
    if (!knows(object, *address))
        return kLCHalUnknownPropertyError;
    *outSettable = settable(object, address->selector);
    return kLCHalNoError;
}

LCHalStatus getPropertyDataSize(LCHalDriverRef driver, LCHalObjectID object, pid_t,
                                const LCHalPropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                                uint32_t* outSize)
{
    if (const LCHalStatus status = commonChecks(driver, object, address, outSize))
        return status;
    Value v;
    if (const LCHalStatus status = readValue(object, *address, qualifierSize, qualifier, false, v))
        return status;
    *outSize = v.size;
    return kLCHalNoError;
}

LCHalStatus getPropertyData(LCHalDriverRef driver, LCHalObjectID object, pid_t, const LCHalPropertyAddress* address,
                            uint32_t qualifierSize, const void* qualifier, uint32_t dataSize, uint32_t* outSize,
                            void* outData)
{
    if (const LCHalStatus status = commonChecks(driver, object, address, outSize))
        return status;
    if (!outData)
        return kLCHalIllegalOperationError;
    Value v;
    if (const LCHalStatus status = readValue(object, *address, qualifierSize, qualifier, true, v))
        return status;
    uint32_t size = v.size;
    switch (v.shape) {
    case Shape::scalar:
        if (dataSize < v.size)
            return kLCHalBadPropertySizeError;
        break;
    case Shape::list:
        size = std::min(v.size, dataSize / v.itemSize * v.itemSize);
        break;
    case Shape::wholeOrNone:
        size = dataSize < v.size ? 0 : v.size;
        break;
    }
    std::memcpy(outData, v.bytes.data(), size);
    *outSize = size;
    return kLCHalNoError;
}

LCHalStatus setPropertyData(LCHalDriverRef driver, LCHalObjectID object, pid_t, const LCHalPropertyAddress* address,
                            uint32_t, const void*, uint32_t dataSize, const void* data)
{
    if (const LCHalStatus status = commonChecks(driver, object, address, data))
        return status;
    DriverState& s = state();
    const uint32_t selector = address->selector;
    if (!knows(object, *address) || !settable(object, selector))
        return kLCHalUnknownPropertyError;
    if (object == kDeviceObject)
        return setNominalRate(dataSize, data);
    if (isStream(object) && selector == kLCHalPropertyStreamIsActive) {
        if (dataSize != sizeof(uint32_t))
            return kLCHalBadPropertySizeError;
        uint32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        if (setFlag(object == kInputStreamObject ? s.inputStreamActive : s.outputStreamActive, value))
            notify(object, kLCHalPropertyStreamIsActive, kLCHalScopeGlobal);
        return kLCHalNoError;
    }
    if (isStream(object))
        return setStreamFormat(object, dataSize, data);
    // The mute control: reported and settable, never applied to the audio.
    if (dataSize != sizeof(uint32_t))
        return kLCHalBadPropertySizeError;
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    if (setFlag(s.outputMute, value))
        notify(kMuteControlObject, kLCHalPropertyBooleanValue, kLCHalScopeGlobal);
    return kLCHalNoError;
}

} // namespace lc::loopback
