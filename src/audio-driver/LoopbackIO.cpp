// The IO side of the loopback driver: starting and stopping, the device clock (zero time stamps every
// period, from the host clock) and the store/fetch of what the host mixes for output.

#include "audio-driver/BuildConstants.h"
#include "audio-driver/DriverState.h"

#include <cstring>

namespace lc::loopback {

namespace {

bool rightDevice(LCHalDriverRef driver, LCHalObjectID device)
{
    return isDriver(driver) && device == kDeviceObject;
}

LCHalBufferList bufferList(void* data, uint32_t frames)
{
    const uint32_t channels = state().ioChannels.load(std::memory_order_relaxed);
    LCHalBufferList list{};
    list.numberBuffers = 1;
    list.buffers[0].numberChannels = channels;
    list.buffers[0].dataByteSize = channels * frames * uint32_t(sizeof(float));
    list.buffers[0].data = data;
    return list;
}

void silence(void* data, uint32_t frames)
{
    const uint32_t channels = state().ioChannels.load(std::memory_order_relaxed);
    std::memset(data, 0, size_t(channels) * frames * sizeof(float));
}

} // namespace

LCHalStatus startIO(LCHalDriverRef driver, LCHalObjectID device, uint32_t)
{
    if (!rightDevice(driver, device))
        return kLCHalBadObjectError;
    DriverState& s = state();
    std::lock_guard lock(s.stateMutex);
    if (s.ioCount == UINT32_MAX)
        return kLCHalIllegalOperationError;
    if (s.ioCount == 0) {
        // The ring and the time-stamp counters belong to the IO lock; taken inside the state lock,
        // never the other way round.
        const uint32_t channels = s.currentFormat.channelsPerFrame;
        const uint32_t bytesPerFrame = s.currentFormat.bytesPerFrame;
        std::lock_guard ioLock(s.ioLock);
        s.ioChannels.store(channels);
        s.loopbackRing.allocate(1, bytesPerFrame, kPeriodFrames);
        s.timeStampSeed = 1;
        s.numberTimeStamps = 0;
        s.injectSampleTime = 0;
        s.anchorHostTime = s.hostClockNow();
        s.ioCount = 1;
    } else {
        ++s.ioCount;
    }
    return kLCHalNoError;
}

LCHalStatus stopIO(LCHalDriverRef driver, LCHalObjectID device, uint32_t)
{
    if (!rightDevice(driver, device))
        return kLCHalBadObjectError;
    DriverState& s = state();
    std::lock_guard lock(s.stateMutex);
    if (s.ioCount == 0)
        return kLCHalIllegalOperationError;
    if (s.ioCount == 1) {
        std::lock_guard ioLock(s.ioLock);
        s.loopbackRing.deallocate();
    }
    --s.ioCount;
    return kLCHalNoError;
}

LCHalStatus getZeroTimeStamp(LCHalDriverRef driver, LCHalObjectID device, uint32_t, double* outSampleTime,
                             uint64_t* outHostTime, uint64_t* outSeed)
{
    if (!rightDevice(driver, device))
        return kLCHalBadObjectError;
    if (!outSampleTime || !outHostTime || !outSeed)
        return kLCHalIllegalOperationError;
    DriverState& s = state();
    std::lock_guard lock(s.ioLock);
    const uint64_t now = s.hostClockNow();
    const double ticksPerPeriod = s.hostTicksPerFrame * kPeriodFrames;
    const uint64_t next = s.anchorHostTime + uint64_t(ticksPerPeriod * double(s.numberTimeStamps + 1));
    // At most one period a call, however many have passed: the host catches up call by call.
    if (next <= now)
        ++s.numberTimeStamps;
    *outSampleTime = double(s.numberTimeStamps * kPeriodFrames);
    *outHostTime = uint64_t(double(s.anchorHostTime) + double(s.numberTimeStamps) * ticksPerPeriod);
    *outSeed = s.timeStampSeed;
    return kLCHalNoError;
}

LCHalStatus willDoIOOperation(LCHalDriverRef driver, LCHalObjectID device, uint32_t, uint32_t operation,
                              bool* outWillDo, bool* outInPlace)
{
    if (!rightDevice(driver, device))
        return kLCHalBadObjectError;
    if (outWillDo)
        *outWillDo = operation == kLCHalIOOperationReadInput || operation == kLCHalIOOperationWriteMix;
    if (outInPlace)
        *outInPlace = true;
    return kLCHalNoError;
}

LCHalStatus beginOrEndIOOperation(LCHalDriverRef driver, LCHalObjectID device, uint32_t, uint32_t, uint32_t,
                                  const LCHalIOCycleInfo*)
{
    return rightDevice(driver, device) ? kLCHalNoError : kLCHalBadObjectError;
}

LCHalStatus doIOOperation(LCHalDriverRef driver, LCHalObjectID device, LCHalObjectID stream, uint32_t,
                          uint32_t operation, uint32_t frames, const LCHalIOCycleInfo* cycle, void* mainBuffer,
                          void*)
{
    if (!rightDevice(driver, device) || (stream != kInputStreamObject && stream != kOutputStreamObject))
        return kLCHalBadObjectError;
    if (operation != kLCHalIOOperationWriteMix && operation != kLCHalIOOperationReadInput)
        return kLCHalNoError;
    if (!cycle || !mainBuffer)
        return kLCHalIllegalOperationError;
    DriverState& s = state();

    if (operation == kLCHalIOOperationWriteMix) {
        const LCHalBufferList list = bufferList(mainBuffer, frames);
        hal::RingResult result;
        {
            // Every store holds the IO lock, so that injected samples never race the mix.
            std::lock_guard lock(s.ioLock);
            result = s.loopbackRing.store(&list, frames, int64_t(cycle->outputTime.sampleTime));
        }
        return result == hal::RingResult::ok || result == hal::RingResult::cpuOverload ? kLCHalNoError
                                                                                       : kLCHalUnspecifiedError;
    }

    LCHalBufferList list = bufferList(mainBuffer, frames);
    const int64_t inputTime = int64_t(cycle->inputTime.sampleTime);
    if constexpr (kIsMicrophoneBuild) {
        hal::RingResult result;
        {
            std::lock_guard lock(s.ioLock);
            result = s.loopbackRing.fetch(&list, frames, inputTime);
        }
        if (result != hal::RingResult::ok)
            silence(mainBuffer, frames);
        return kLCHalNoError;
    } else {
        const hal::RingResult result = s.loopbackRing.fetch(&list, frames, inputTime);
        switch (result) {
        case hal::RingResult::ok:
            return kLCHalNoError;
        case hal::RingResult::tooMuch:
            silence(mainBuffer, frames);
            return kLCHalUnspecifiedError;
        case hal::RingResult::cpuOverload:
            silence(mainBuffer, frames);
            return kLCHalNoError;
        }
        return kLCHalUnspecifiedError;
    }
}

void injectAudioSamples(const float* samples, uint32_t frameCount)
{
    if (!samples || frameCount == 0)
        return;
    DriverState& s = state();
    const LCHalBufferList list = bufferList(const_cast<float*>(samples), frameCount);
    std::lock_guard lock(s.ioLock);
    // Dropped while IO is stopped (the ring has no room), but the injection time still moves on.
    s.loopbackRing.store(&list, frameCount, int64_t(s.injectSampleTime));
    s.injectSampleTime += frameCount;
}

} // namespace lc::loopback
