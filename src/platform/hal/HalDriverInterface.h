#pragma once

/* The driver table and the host interface. A driver module exports a factory
 *     void* <Name>_Create(void* allocator, const LCHalUUID* requestedType);
 * that returns its driver reference (a pointer to a pointer to its LCHalDriverInterface) when asked
 * for kLCHalPlugInTypeUUID. The host then asks QueryInterface for kLCHalDriverInterfaceUUID and calls
 * Initialize with its LCHalHostInterface. */

#include "platform/hal/HalConstants.h"
#include "platform/hal/HalTypes.h"

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 443ABAB8-E7B3-491A-B985-BEB9187030DB */
#define LC_HAL_PLUGIN_TYPE_UUID                                                                    \
    { { 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB } }
/* EEA5773D-CC43-49F1-8E00-8F96E7D23B17 */
#define LC_HAL_DRIVER_INTERFACE_UUID                                                               \
    { { 0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, 0xE7, 0xD2, 0x3B, 0x17 } }
/* 00000000-0000-0000-C000-000000000046 */
#define LC_HAL_IUNKNOWN_UUID                                                                       \
    { { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } }

typedef struct LCHalDriverInterface LCHalDriverInterface;
typedef LCHalDriverInterface** LCHalDriverRef;
typedef struct LCHalHostInterface LCHalHostInterface;

/* Who a device client is (a program playing or recording). */
typedef struct LCHalClientInfo {
    uint32_t clientID;
    pid_t processID;
    bool isNativeEndian;
    LCHalString bundleID;
} LCHalClientInfo;

/* What the host offers the driver. The clock is monotonic; its ticks convert to nanoseconds by
 * numerator / denominator of GetHostClockTimebase. */
struct LCHalHostInterface {
    LCHalStatus (*PropertiesChanged)(const LCHalHostInterface* host, LCHalObjectID objectID,
                                     uint32_t numberAddresses, const LCHalPropertyAddress* addresses);
    /* The driver gives up the change info block; the host hands it back through
     * PerformDeviceConfigurationChange or AbortDeviceConfigurationChange, exactly once. */
    LCHalStatus (*RequestDeviceConfigurationChange)(const LCHalHostInterface* host, LCHalObjectID deviceID,
                                                    uint64_t changeAction, void* changeInfo);
    uint64_t (*GetHostClockTime)(const LCHalHostInterface* host);
    void (*GetHostClockTimebase)(const LCHalHostInterface* host, uint32_t* numerator, uint32_t* denominator);
    void* context;
};

/* The driver table, slots in this order. */
struct LCHalDriverInterface {
    void* reserved;
    int32_t (*QueryInterface)(void* driver, const LCHalUUID* interfaceID, void** outInterface);
    uint32_t (*AddRef)(void* driver);
    uint32_t (*Release)(void* driver);
    LCHalStatus (*Initialize)(LCHalDriverRef driver, const LCHalHostInterface* host);
    LCHalStatus (*CreateDevice)(LCHalDriverRef driver, const void* description, const LCHalClientInfo* clientInfo,
                                LCHalObjectID* outDeviceObjectID);
    LCHalStatus (*DestroyDevice)(LCHalDriverRef driver, LCHalObjectID deviceObjectID);
    LCHalStatus (*AddDeviceClient)(LCHalDriverRef driver, LCHalObjectID deviceObjectID,
                                   const LCHalClientInfo* clientInfo);
    LCHalStatus (*RemoveDeviceClient)(LCHalDriverRef driver, LCHalObjectID deviceObjectID,
                                      const LCHalClientInfo* clientInfo);
    LCHalStatus (*PerformDeviceConfigurationChange)(LCHalDriverRef driver, LCHalObjectID deviceObjectID,
                                                    uint64_t changeAction, void* changeInfo);
    LCHalStatus (*AbortDeviceConfigurationChange)(LCHalDriverRef driver, LCHalObjectID deviceObjectID,
                                                  uint64_t changeAction, void* changeInfo);
    bool (*HasProperty)(LCHalDriverRef driver, LCHalObjectID objectID, pid_t clientProcessID,
                        const LCHalPropertyAddress* address);
    LCHalStatus (*IsPropertySettable)(LCHalDriverRef driver, LCHalObjectID objectID, pid_t clientProcessID,
                                      const LCHalPropertyAddress* address, bool* outIsSettable);
    LCHalStatus (*GetPropertyDataSize)(LCHalDriverRef driver, LCHalObjectID objectID, pid_t clientProcessID,
                                       const LCHalPropertyAddress* address, uint32_t qualifierDataSize,
                                       const void* qualifierData, uint32_t* outDataSize);
    LCHalStatus (*GetPropertyData)(LCHalDriverRef driver, LCHalObjectID objectID, pid_t clientProcessID,
                                   const LCHalPropertyAddress* address, uint32_t qualifierDataSize,
                                   const void* qualifierData, uint32_t dataSize, uint32_t* outDataSize,
                                   void* outData);
    LCHalStatus (*SetPropertyData)(LCHalDriverRef driver, LCHalObjectID objectID, pid_t clientProcessID,
                                   const LCHalPropertyAddress* address, uint32_t qualifierDataSize,
                                   const void* qualifierData, uint32_t dataSize, const void* data);
    LCHalStatus (*StartIO)(LCHalDriverRef driver, LCHalObjectID deviceObjectID, uint32_t clientID);
    LCHalStatus (*StopIO)(LCHalDriverRef driver, LCHalObjectID deviceObjectID, uint32_t clientID);
    LCHalStatus (*GetZeroTimeStamp)(LCHalDriverRef driver, LCHalObjectID deviceObjectID, uint32_t clientID,
                                    double* outSampleTime, uint64_t* outHostTime, uint64_t* outSeed);
    LCHalStatus (*WillDoIOOperation)(LCHalDriverRef driver, LCHalObjectID deviceObjectID, uint32_t clientID,
                                     uint32_t operationID, bool* outWillDo, bool* outWillDoInPlace);
    LCHalStatus (*BeginIOOperation)(LCHalDriverRef driver, LCHalObjectID deviceObjectID, uint32_t clientID,
                                    uint32_t operationID, uint32_t frameCount, const LCHalIOCycleInfo* cycleInfo);
    LCHalStatus (*DoIOOperation)(LCHalDriverRef driver, LCHalObjectID deviceObjectID, LCHalObjectID streamObjectID,
                                 uint32_t clientID, uint32_t operationID, uint32_t frameCount,
                                 const LCHalIOCycleInfo* cycleInfo, void* mainBuffer, void* secondaryBuffer);
    LCHalStatus (*EndIOOperation)(LCHalDriverRef driver, LCHalObjectID deviceObjectID, uint32_t clientID,
                                  uint32_t operationID, uint32_t frameCount, const LCHalIOCycleInfo* cycleInfo);
};

typedef void* (*LCHalFactoryFunction)(void* allocator, const LCHalUUID* requestedType);
/* The exported sample injection of the loopback drivers: interleaved 32-bit float frames. */
typedef void (*LCHalInjectFunction)(const float* samples, uint32_t frameCount);

#ifdef __cplusplus
}
#endif
