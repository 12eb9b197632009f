#pragma once

// Process-wide capture values the board sets with its "cast" message, and the two audio flags. They
// are read on capture and WebRTC threads, so each is atomic.

#include <atomic>

namespace lc {

// Posted (no object, no user info) after the capture settings changed.
inline constexpr const char* kUpdateResolutionNotification = "updateResolution";
// Posted (no object, no user info) after isHostAudioEnabled changed.
inline constexpr const char* kUpdateAudioMuteNotification = "updateAudioMute";

inline constexpr double kDefaultCaptureScale = 1.0;
inline constexpr int kDefaultCaptureFPS = 30;
inline constexpr int kDefaultMaximumBitrate = 8'000'000;
inline constexpr int kDefaultMinimumBitrate = 1'000'000;

inline std::atomic<double> captureScale{kDefaultCaptureScale};
inline std::atomic<int> captureFPS{kDefaultCaptureFPS};
inline std::atomic<int> maximumBitrate{kDefaultMaximumBitrate}; // bit/s
inline std::atomic<int> minimumBitrate{kDefaultMinimumBitrate}; // bit/s

// True while the board keeps this computer's sound muted.
inline std::atomic<bool> isHostAudioEnabled{true};
// True while the user muted the microphone here.
inline std::atomic<bool> isLocalAudioMuted{true};

// Back to the start-up values (tests).
inline void resetCaptureSettings()
{
    captureScale = kDefaultCaptureScale;
    captureFPS = kDefaultCaptureFPS;
    maximumBitrate = kDefaultMaximumBitrate;
    minimumBitrate = kDefaultMinimumBitrate;
    isHostAudioEnabled = true;
    isLocalAudioMuted = true;
}

} // namespace lc
