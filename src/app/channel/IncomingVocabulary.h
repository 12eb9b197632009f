#pragma once

// The words of the board's messages that this side reads, and the notifications that announce what
// they changed. Texts are exactly as they travel or are posted.

#include "app/core/AppNotifications.h"
#include "app/core/CaptureSettings.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/UpdateDecision.h"

#include <QString>

namespace lc::incoming {

// A word of this vocabulary as text.
inline QString latin1(const char* word)
{
    return QString::fromLatin1(word);
}

// Message types handled here, in the order the dispatcher compares them.
inline constexpr const char* kHostInfo = "hostInfo";
inline constexpr const char* kHostController = "hostController";
inline constexpr const char* kCastRequest = "castRequest";
inline constexpr const char* kPlayMedia = "playMedia";
inline constexpr const char* kClearAnnotation = "clearAnnotation";
inline constexpr const char* kCallback = "callback";
inline constexpr const char* kConnectPassword = "connectPassword";
inline constexpr const char* kKeyboard = "keyboard";
inline constexpr const char* kCast = "cast";
inline constexpr const char* kAudio = "audio";
inline constexpr const char* kConnection = "connection";
inline constexpr const char* kDoNotDisturb = "doNotDisturb";
inline constexpr const char* kSynchronize = "synchronize";
inline constexpr const char* kStopCall = "stopCall";
inline constexpr const char* kAnnotation = "annotation";
inline constexpr const char* kClient = "client";
inline constexpr const char* kShareMedia = "shareMedia";
inline constexpr const char* kByom = "byom";
inline constexpr const char* kHost = "host";

// Keys.
inline constexpr const char* kType = "type";
inline constexpr const char* kCmd = "cmd";
inline constexpr const char* kAction = "action";
inline constexpr const char* kName = "name";
inline constexpr const char* kIp = "ip";
inline constexpr const char* kUid = "uid";
inline constexpr const char* kUrl = "url";
inline constexpr const char* kCategory = "category";
inline constexpr const char* kData = "data";
inline constexpr const char* kList = "list";
inline constexpr const char* kResult = "result";
inline constexpr const char* kControllerName = "controllerName";
inline constexpr const char* kBuildModel = "buildModel";
inline constexpr const char* kIsHighResolution = "isHighResolution";
inline constexpr const char* kMatchCode = "matchCode";
inline constexpr const char* kStrokeWidth = "strokeWidth";
inline constexpr const char* kIsSupportScreenshot = "isSupportScreenshot";
inline constexpr const char* kScreenHeight = "screenHeight";
inline constexpr const char* kScreenWidth = "screenWidth";
inline constexpr const char* kSynchronizationMode = "synchronizationMode";
inline constexpr const char* kIsSupportByom = "isSupportByom";
inline constexpr const char* kIsSupportShareMedia = "isSupportShareMedia";
inline constexpr const char* kIsLandscape = "isLandscape";
inline constexpr const char* kIfpName = "ifpName";
inline constexpr const char* kCompatCode = "compatCode";
inline constexpr const char* kClientIP = "clientIP";
inline constexpr const char* kResolution = "resolution";
inline constexpr const char* kFps = "fps";
inline constexpr const char* kMaximumBitrate = "maximumBitrate";
inline constexpr const char* kMinimumBitrate = "minimumBitrate";
inline constexpr const char* kDisplay = "display";
inline constexpr const char* kDirection = "direction";
inline constexpr const char* kErrCode = "errCode";
inline constexpr const char* kExist = "exist";
inline constexpr const char* kSwitch = "switch";
inline constexpr const char* kSplitMode = "splitMode";
inline constexpr const char* kSplitCount = "splitCount";
inline constexpr const char* kSupportMode = "supportMode";
inline constexpr const char* kConnectionWindowEnable = "connectionWindowEnable";
inline constexpr const char* kMirrorConfirmEnable = "mirrorConfirmEnable";
inline constexpr const char* kSynchronizationEnable = "synchronizationEnable";
inline constexpr const char* kOrvi = "orvi";
inline constexpr const char* kIsRestrictedUser = "isRestrictedUser";
inline constexpr const char* kIsForeground = "isForeground";
inline constexpr const char* kMode = "mode";
inline constexpr const char* kMirrorConfirm = "mirrorConfirm";
inline constexpr const char* kConnectionWindow = "connectionWindow";
// Spelled so by the board.
inline constexpr const char* kAnnotatint = "annotatint";
inline constexpr const char* kTouch = "touch";
inline constexpr const char* kVisible = "visible";
inline constexpr const char* kMediaType = "mediaType";
inline constexpr const char* kIndex = "index";

// Values of "cmd", "action" and similar keys.
inline constexpr const char* kAuthentication = "authentication";
inline constexpr const char* kResponse = "response";
inline constexpr const char* kRequest = "request";
inline constexpr const char* kSuccess = "success";
inline constexpr const char* kForbid = "forbid";
inline constexpr const char* kWebrtc = "webrtc";
inline constexpr const char* kParameter = "parameter";
inline constexpr const char* kMute = "mute";
inline constexpr const char* kEnable = "enable";
inline constexpr const char* kDisable = "disable";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kPermission = "permission";
inline constexpr const char* kUp = "up";
inline constexpr const char* kDown = "down";
inline constexpr const char* kOn = "on";
inline constexpr const char* kOff = "off";
inline constexpr const char* kStop = "stop";
inline constexpr const char* kImage = "image";
inline constexpr const char* kVideo = "video";
inline constexpr const char* kTransfer = "transfer";
inline constexpr const char* kClientRefresh = "clientRefresh";
inline constexpr const char* kHostRefresh = "hostRefresh";
inline constexpr const char* kFeedback = "feedback";
inline constexpr const char* kDeny = "deny";
inline constexpr const char* kApprove = "approve";
inline constexpr const char* kAbandon = "abandon";
inline constexpr const char* kCancel = "cancel";
inline constexpr const char* kClose = "close";
inline constexpr const char* kRefreshClient = "refreshClient";
inline constexpr const char* kRefreshAll = "refreshAll";
inline constexpr const char* kDisconnect = "disconnect";

// The protocol generation this side speaks; a board with another one needs an update on one side.
inline constexpr long long kOwnMatchCode = kApplicationMatchCode;

// Notifications (default centre, no object).
inline constexpr const char* kReceiveSocketMessage = "ReceiveSocketMessage";
inline constexpr const char* kSocketConnected = SocketManager::kSocketConnected;
inline constexpr const char* kSocketConnectForbid = SocketManager::kSocketConnectForbid;
inline constexpr const char* kHostUpdateControllerName = "hostUpdateControllerName";
inline constexpr const char* kDismissAllAlertview = notifications::kDismissAllAlertview;
inline constexpr const char* kPasswordSuccessed = "passwordSuccessed";
inline constexpr const char* kPasswordFailed = "passwordFailed";
inline constexpr const char* kUpdateResolution = kUpdateResolutionNotification;
inline constexpr const char* kUpdateAudioMute = kUpdateAudioMuteNotification;
inline constexpr const char* kStopCallUp = "StopCallUp";
inline constexpr const char* kStopCallDown = "StopCallDown";
inline constexpr const char* kScreenshotSaved = HomeManger::kScreenshotSavedNotification;
inline constexpr const char* kUpdateDoNotDisturb = HomeManger::kUpdateDoNotDisturbNotification;
inline constexpr const char* kUpdateSynchronize = "updateSynchronize";
inline constexpr const char* kHostControllerAdvanceRefresh = "hostControllerAdvanceRefresh";
inline constexpr const char* kUpdateBYOM = "updateBYOM";
inline constexpr const char* kHostControllerFeedbackName = "hostControllerFeedbackName";
inline constexpr const char* kCloseMainControlAlertview = notifications::kCloseMainControlAlertview;
inline constexpr const char* kHostControllerDeny = "hostControllerDeny";
inline constexpr const char* kHostControllerForbid = "hostControllerForbid";
inline constexpr const char* kHostControllerApprove = "hostControllerApprove";
inline constexpr const char* kHostControllerAbandon = "hostControllerAbandon";
inline constexpr const char* kHostControllerClientRefresh = "hostControllerClientRefresh";
inline constexpr const char* kHostControllerHostRefresh = "hostControllerHostRefresh";
inline constexpr const char* kClientRefreshAnnotation = "clientRefreshAnnotation";
inline constexpr const char* kClientRefreshTouch = "clientRefreshTouch";
inline constexpr const char* kHostControllerClientDisconnect = "hostControllerClientDisconnect";
inline constexpr const char* kCloseAlertview = notifications::kCloseAlertview;
inline constexpr const char* kCloseCastAlertview = notifications::kCloseCastAlertview;
inline constexpr const char* kCastRequestApprove = "castRequestApprove";
inline constexpr const char* kCastRequestDeny = "castRequestDeny";
inline constexpr const char* kCastRequestFeedbackName = "castRequestFeedbackName";
inline constexpr const char* kCastRequestForbid = "castRequestForbid";
inline constexpr const char* kMediaShareUpadteImageIndex = "mediaShareUpadteImageIndex";

// Localization keys of the texts these messages show.
inline constexpr const char* kSaveScreenshotFailDescription = "SaveScreenshotFailDescription";
inline constexpr const char* kBYOMHostDisabledDescription = "BYOMHostDisabledDescription";
inline constexpr const char* kHostControlSuccess = "HostControlSuccess";
inline constexpr const char* kHostControlRemoved = "HostControlRemoved";

} // namespace lc::incoming
