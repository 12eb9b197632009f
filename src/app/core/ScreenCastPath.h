#pragma once

// The two windows that cast the screen share the capture layer; the setting "screenCastPath" chooses
// which one the home page opens. The default is the window with the content chooser.

#include <QString>

namespace lc {

enum class ScreenCastPath {
    recorder,       // the content chooser, displays and windows, WebRTC
    captureSession, // one screen at a time, WebRTC or raw H.264 over TCP
};

// Settings of the standard domain: which window casts the screen ("captureSession" for the
// capture-session window; anything else, or nothing, for the window with the content chooser), and the
// board's ports for a raw TCP cast (6788 video, 6789 audio unless set).
inline constexpr const char* kScreenCastPathKey = "screenCastPath";
inline constexpr const char* kBoardVideoPortKey = "boardVideoPort";
inline constexpr const char* kBoardAudioPortKey = "boardAudioPort";

inline constexpr const char* kCaptureSessionPathValue = "captureSession";
inline constexpr const char* kRecorderPathValue = "recorder";

// The stored choice; an unknown value counts as the default (and says so in the log once).
ScreenCastPath screenCastPath();
ScreenCastPath screenCastPathFromSetting(const QString& value);

} // namespace lc
