#pragma once

// Process-wide values that the board's messages set: what the board can do ("hostInfo") and the session
// switches of its status messages. Written on the main queue; the flags are atomic because capture and
// viewing code reads them from its own threads. They outlive sessions: a later "hostInfo" that omits a
// value leaves it as it was.

#include <QString>

#include <atomic>

namespace lc {

inline constexpr double kDefaultHostStrokeWidth = 20.0;
inline constexpr qint64 kFirstScreenshotCallbackId = 100;

// Main queue only.
inline QString hostBuildModel;
inline std::atomic<bool> isHostHighResolution{false};
inline std::atomic<double> hostStrokeWidth{kDefaultHostStrokeWidth};
inline std::atomic<bool> isHostSupportScreenshot{true};
// The board's own screen is viewed over WebRTC (else over the TCP and WebSocket path).
inline std::atomic<bool> isWebRTCSynchronization{true};
inline std::atomic<bool> isHostSupportByom{false};
// The board offers shared media; back to true whenever the connection ends.
inline std::atomic<bool> isHostSupportShareMedia{true};
// The board allows BYOM.
inline std::atomic<bool> isHostBYOMEnabled{true};
// The identifier the next screenshot request carries and the board's answer must echo; only grows.
inline std::atomic<qint64> screenshotCallbackId{kFirstScreenshotCallbackId};

// Back to the start-up values (tests).
inline void resetBoardValues()
{
    hostBuildModel.clear();
    isHostHighResolution = false;
    hostStrokeWidth = kDefaultHostStrokeWidth;
    isHostSupportScreenshot = true;
    isWebRTCSynchronization = true;
    isHostSupportByom = false;
    isHostSupportShareMedia = true;
    isHostBYOMEnabled = true;
    screenshotCallbackId = kFirstScreenshotCallbackId;
}

} // namespace lc
