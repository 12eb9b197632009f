#pragma once

// What differs between the two builds of the loopback driver; CMake defines one of the two macros.

#include <cstdint>

#if defined(LC_LOOPBACK_SPEAKERS) == defined(LC_LOOPBACK_MICROPHONE)
#error "build the loopback driver with exactly one of LC_LOOPBACK_SPEAKERS and LC_LOOPBACK_MICROPHONE"
#endif

namespace lc::loopback {

#if defined(LC_LOOPBACK_SPEAKERS)
#define LC_LOOPBACK_FACTORY Lumacaster2Speakers_Create
inline constexpr bool kIsMicrophoneBuild = false;
inline constexpr const char* kDeviceName = "Lumacaster 2 Speakers";
inline constexpr const char* kDeviceManufacturer = "Lumacaster 2 Speakers";
inline constexpr const char* kPlugInManufacturer = "Lumacaster 2 Speakers";
inline constexpr const char* kDeviceUID = "com.Vexa.Lumacaster2SpeakersDevice_v001";
inline constexpr const char* kModelUID = "com.Vexa.Lumacaster2SpeakersDevice";
inline constexpr uint32_t kOutputLatencyFrames = 1536;
inline constexpr uint32_t kPeriodFrames = 2048;
#else
#define LC_LOOPBACK_FACTORY Lumacaster2Microphone_Create
inline constexpr bool kIsMicrophoneBuild = true;
inline constexpr const char* kDeviceName = "Lumacaster 2 Microphone";
inline constexpr const char* kDeviceManufacturer = "Lumacaster 2 Microphone";
inline constexpr const char* kPlugInManufacturer = "Lumacaster Mic";
inline constexpr const char* kDeviceUID = "com.Vexa.Lumacaster2MicrophoneDevice_v001";
inline constexpr const char* kModelUID = "com.Vexa.Lumacaster2MicrophoneDevice";
inline constexpr uint32_t kOutputLatencyFrames = 256;
inline constexpr uint32_t kPeriodFrames = 8192;
#endif

// Fixed object ids.
inline constexpr uint32_t kPlugInObject = 1;
inline constexpr uint32_t kDeviceObject = 2;
inline constexpr uint32_t kInputStreamObject = 3;
inline constexpr uint32_t kOutputStreamObject = 4;
inline constexpr uint32_t kMuteControlObject = 5;

inline constexpr double kSampleRate = 48000.0;

} // namespace lc::loopback
