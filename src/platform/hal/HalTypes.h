#pragma once

/* The plain C types of the audio plug-in interface between lumacaster2-audio-host and the loopback
 * drivers. Drivers and hosts are built separately, so every layout here is part of the ABI. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t LCHalStatus;
typedef uint32_t LCHalObjectID;

/* A four-character code, first character in the highest byte: LC_HAL_FOURCC('g','l','o','b'). */
#define LC_HAL_FOURCC(a, b, c, d)                                                                 \
    ((uint32_t)(uint8_t)(a) << 24 | (uint32_t)(uint8_t)(b) << 16 | (uint32_t)(uint8_t)(c) << 8 |  \
     (uint32_t)(uint8_t)(d))

typedef struct LCHalUUID {
    uint8_t bytes[16];
} LCHalUUID;

typedef struct LCHalPropertyAddress {
    uint32_t selector;
    uint32_t scope;
    uint32_t element;
} LCHalPropertyAddress;

/* The stream format: 40 bytes. */
typedef struct LCHalStreamFormat {
    double sampleRate;
    uint32_t formatID;
    uint32_t formatFlags;
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t bytesPerFrame;
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;
    uint32_t reserved;
} LCHalStreamFormat;

typedef struct LCHalValueRange {
    double minimum;
    double maximum;
} LCHalValueRange;

/* A format with the range of sample rates it is offered at: 56 bytes. */
typedef struct LCHalRangedFormat {
    LCHalStreamFormat format;
    LCHalValueRange sampleRateRange;
} LCHalRangedFormat;

typedef struct LCHalChannelDescription {
    uint32_t label;
    uint32_t flags;
    float coordinates[3];
} LCHalChannelDescription;

/* 12 bytes of header, then numberDescriptions descriptions of 20 bytes. */
typedef struct LCHalChannelLayout {
    uint32_t tag;
    uint32_t bitmap;
    uint32_t numberDescriptions;
    LCHalChannelDescription descriptions[1];
} LCHalChannelLayout;

typedef struct LCHalBuffer {
    uint32_t numberChannels;
    uint32_t dataByteSize;
    void* data;
} LCHalBuffer;

typedef struct LCHalBufferList {
    uint32_t numberBuffers;
    LCHalBuffer buffers[1];
} LCHalBufferList;

typedef struct LCHalTimeStamp {
    double sampleTime;
    uint64_t hostTime;
    double rateScalar;
    uint32_t flags;
} LCHalTimeStamp;

/* Handed to the IO operations of one cycle. */
typedef struct LCHalIOCycleInfo {
    uint64_t cycleCounter;
    uint32_t nominalFrameCount;
    LCHalTimeStamp currentTime;
    LCHalTimeStamp inputTime;
    LCHalTimeStamp outputTime;
} LCHalIOCycleInfo;

/* Strings cross the ABI as pointers to NUL-terminated UTF-8 that the driver keeps alive. */
typedef const char* LCHalString;

#ifdef __cplusplus
}

static_assert(sizeof(LCHalStreamFormat) == 40);
static_assert(sizeof(LCHalRangedFormat) == 56);
static_assert(sizeof(LCHalChannelDescription) == 20);
static_assert(offsetof(LCHalChannelLayout, descriptions) == 12);
static_assert(sizeof(LCHalString) == 8);
#endif
