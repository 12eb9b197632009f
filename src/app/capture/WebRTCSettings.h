#pragma once

// The one STUN server of calls with the board. The host is a user default so that it can be changed
// (or emptied to use no STUN server at all, as tests do).

#include "platform/webrtc/WebRTCTypes.h"

#include <vector>

namespace lc {

inline constexpr const char* kStunServerHostKey = "webRTCStunServerHost";
inline constexpr const char* kDefaultStunServerHost = "stun.l.google.com";
inline constexpr int kStunServerPort = 19302;

// One "stun:" server on the stored host, or none when the stored host is empty.
std::vector<IceServer> boardIceServers();

} // namespace lc
