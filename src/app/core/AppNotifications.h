#pragma once

// Notification names that pass between parts of the application that do not include one another: a
// window posts and the menu or another window observes, or the shell posts and the windows observe.
// Names that stay within one part are defined by their owner.

namespace lc::notifications {

// Sheets close: every one, or those of one family (the board's messages end them).
inline constexpr const char* kDismissAllAlertview = "dismissAllAlertview";
inline constexpr const char* kCloseMainControlAlertview = "closeMainControlAlertview";
inline constexpr const char* kCloseCastAlertview = "closeCastAlertview";
inline constexpr const char* kCloseAlertview = "closeAlertview";
// Every casting window closes (the channel lost the board, the recorder cannot capture, the content is gone).
inline constexpr const char* kCloseCastView = "closeCastView";
// The alerts of the casting flow close (the recorder could not list what can be captured).
inline constexpr const char* kCloseAllAlertview = "closeAllAlertview";
// The allow list or its switch changed; capture re-reads them.
inline constexpr const char* kAllowListSettingChanged = "allowListSettingChanged";
// The main menu brings its items up to date with the window shown.
inline constexpr const char* kUpdateMenu = "updateMenu";
inline constexpr const char* kOpenNetworkTestView = "openNetworkTestView";
inline constexpr const char* kUploadLogFile = "uploadLogFile";
// The network path changed: the board list starts again.
inline constexpr const char* kRefreshList = "refreshList";
// A second after the session ended: the moderator disconnected this computer, or the heartbeat failed.
inline constexpr const char* kSocketDisconnected = "socketDisconnected";
inline constexpr const char* kHeartbeatDisconnected = "heartbeatDisconnected";

} // namespace lc::notifications
