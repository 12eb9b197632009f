#pragma once

// Keys of the standard user-defaults domain. Every one is read and written through
// HomeManger::storage(); the state store has typed readers for most of them.

#include <array>

namespace lc::settings {

inline constexpr const char* kFirstLaunchDate = "firstLaunchDate";
inline constexpr const char* kSkipVersion = "skipVersion";
// Base address (http or https) of the update service; empty: no update service is configured, and
// nothing is contacted.
inline constexpr const char* kUpdateServiceURL = "updateServiceURL";
inline constexpr const char* kIsScreenMirrorTutorial = "isScreenMirrorTutorial";
inline constexpr const char* kIsDiscoveryTutorial = "isDiscoveryTutorial";
inline constexpr const char* kIsMCTutorial = "isMCTutorial";
inline constexpr const char* kIsSyncTutorial = "isSyncTutorial";
inline constexpr const char* kIsHomeTutorialVersion = "isHomeTutorialVersion";
inline constexpr const char* kIsFirstCheckEulaVersion = "isFirstCheckEulaVersion";
inline constexpr const char* kIsFirstCheckTermsOfServiceVersion = "isFirstCheckTermsOfServiceVersion";
inline constexpr const char* kIsFirstCheckPrivacyPolicyVersion = "isFirstCheckPrivacyPolicyVersion";
inline constexpr const char* kIsPrivacyPolicyAgreed = "isPrivacyPolicyAgreed";
inline constexpr const char* kConnectHistoryArray = "connectHistoryArray";
inline constexpr const char* kFavoriteListArray = "favoriteListArray";
inline constexpr const char* kDeviceName = "deviceName";
inline constexpr const char* kAllowBundleIDs = "allowBundleIDs";
inline constexpr const char* kIsAllowListEnable = "isAllowListEnable";
inline constexpr const char* kIsAllowListInitialized = "isAllowListInitialized";
inline constexpr const char* kRememberedDisplayID = "rememberedDisplayID";
inline constexpr const char* kIsRememberScreenEnabled = "isRememberScreenEnabled";
inline constexpr const char* kIsRememberedScreenExtended = "isRememberedScreenExtended";
// On desktops that ask before sharing (the Wayland portal): the desktop's grant for the remembered
// display, with which a cast of it starts without asking, and the name of the display it was given for.
inline constexpr const char* kRememberedScreenGrant = "rememberedScreenGrant";
inline constexpr const char* kRememberedScreenGrantDisplay = "rememberedScreenGrantDisplay";
// The board's control port (8888 unless set): a board simulator or a test board can listen elsewhere.
inline constexpr const char* kBoardControlPort = "boardControlPort";
// The port of the board's screen WebSocket (6790 unless set), for the same reason.
inline constexpr const char* kBoardScreenPort = "boardScreenPort";
// The port on which the board fetches picked media (8080 unless set; 0 lets the system choose).
inline constexpr const char* kMediaServerPort = "mediaServerPort";

// The key shared with the boards of a site that protects media URLs (16 printable ASCII characters).
inline constexpr const char* kMediaURLKey = "mediaURLKey";

// Settings whose values are secrets: never written to a log line, shown in a window, printed by
// --help or put into an error text. The shell marks them at start-up, which masks their values in
// every log line. A new secret setting goes into this list.
inline constexpr std::array kSecretKeys{kMediaURLKey, kRememberedScreenGrant};

} // namespace lc::settings
