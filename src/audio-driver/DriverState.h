#pragma once

// The one driver state of the process, created before the factory runs.
//
// Locks: `refCountMutex` guards the reference count; `stateMutex` the format, layout tag, IO count,
// stream flags and mute; `ioLock` the time-stamp counters, every store into the ring, and the ring's
// allocation. Where both are needed, `stateMutex` is taken first.

#include "audio-driver/ConfigurationRequests.h"

#include "platform/hal/HalDriverInterface.h"
#include "platform/hal/SampleTimeRingBuffer.h"

#include <atomic>
#include <mutex>

namespace lc::loopback {

LCHalStreamFormat initialFormat();
// The layout tag for a channel count.
uint32_t layoutTagForChannels(uint32_t channels);

struct DriverState {
    std::mutex refCountMutex;
    uint32_t plugInRefCount = 0;

    std::mutex stateMutex;
    LCHalStreamFormat currentFormat = initialFormat();
    uint32_t channelLayoutTag = layoutTagForChannels(2);
    uint32_t ioCount = 0;
    uint8_t inputStreamActive = 1;
    uint8_t outputStreamActive = 1;
    uint8_t outputMute = 0;

    std::mutex ioLock;
    double hostTicksPerFrame = 0;
    uint64_t numberTimeStamps = 0;
    double injectSampleTime = 0;
    uint64_t anchorHostTime = 0;
    uint64_t timeStampSeed = 1;
    // The channel count the IO path builds its buffer lists with (the read path takes no lock).
    std::atomic<uint32_t> ioChannels{2};
    hal::SampleTimeRingBuffer loopbackRing;

    std::atomic<const LCHalHostInterface*> host{nullptr};
    ConfigurationRequests requests;

    uint64_t hostClockNow() const;
    // Host clock ticks per frame at `sampleRate`, from the host clock's timebase.
    double ticksPerFrame(double sampleRate) const;
};

DriverState& state();
LCHalDriverRef driverRef();
bool isDriver(const void* driver);

// The property operations (LoopbackProperties.cpp).
bool hasProperty(LCHalDriverRef driver, LCHalObjectID object, pid_t client, const LCHalPropertyAddress* address);
LCHalStatus isPropertySettable(LCHalDriverRef driver, LCHalObjectID object, pid_t client,
                               const LCHalPropertyAddress* address, bool* outSettable);
LCHalStatus getPropertyDataSize(LCHalDriverRef driver, LCHalObjectID object, pid_t client,
                                const LCHalPropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                                uint32_t* outSize);
LCHalStatus getPropertyData(LCHalDriverRef driver, LCHalObjectID object, pid_t client,
                            const LCHalPropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                            uint32_t dataSize, uint32_t* outSize, void* outData);
LCHalStatus setPropertyData(LCHalDriverRef driver, LCHalObjectID object, pid_t client,
                            const LCHalPropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                            uint32_t dataSize, const void* data);

// The IO operations (LoopbackIO.cpp).
LCHalStatus startIO(LCHalDriverRef driver, LCHalObjectID device, uint32_t client);
LCHalStatus stopIO(LCHalDriverRef driver, LCHalObjectID device, uint32_t client);
LCHalStatus getZeroTimeStamp(LCHalDriverRef driver, LCHalObjectID device, uint32_t client, double* outSampleTime,
                             uint64_t* outHostTime, uint64_t* outSeed);
LCHalStatus willDoIOOperation(LCHalDriverRef driver, LCHalObjectID device, uint32_t client, uint32_t operation,
                              bool* outWillDo, bool* outInPlace);
LCHalStatus beginOrEndIOOperation(LCHalDriverRef driver, LCHalObjectID device, uint32_t client, uint32_t operation,
                                  uint32_t frames, const LCHalIOCycleInfo* cycle);
LCHalStatus doIOOperation(LCHalDriverRef driver, LCHalObjectID device, LCHalObjectID stream, uint32_t client,
                          uint32_t operation, uint32_t frames, const LCHalIOCycleInfo* cycle, void* mainBuffer,
                          void* secondaryBuffer);
void injectAudioSamples(const float* samples, uint32_t frameCount);

} // namespace lc::loopback
