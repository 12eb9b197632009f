#pragma once

// Forces the H.264 format parameters of an SDP to High profile, level 3.1, packetization mode 1.

#include <QString>

namespace lc {

inline constexpr char kH264FmtpLine96[] =
    "a=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f";
inline constexpr char kH264FmtpLine98[] =
    "a=fmtp:98 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f";

// Replaces the first line starting "a=fmtp:96" or "a=fmtp:98" (whole line, its "\r" included) by the
// fixed line of that payload type. Returns the input unchanged, with a warning, when there is none.
QString fixH264Profile(const QString& sdp);

} // namespace lc
