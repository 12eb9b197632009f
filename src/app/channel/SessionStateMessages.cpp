#include "app/channel/SessionStateMessages.h"

#include "app/core/BoardValues.h"
#include "app/core/CaptureSettings.h"
#include "app/channel/IncomingMessage.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/channel/MessageRoutes.h"
#include "app/channel/KeySimulator.h"
#include "app/channel/MediaURLProtection.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace lc {

using namespace incoming;

namespace {

// Every cmd-based message of this group: the "cmd" text, or absent (logged).
std::optional<QString> command(const IncomingMessage& message)
{
    return message.requireText(kCmd);
}

} // namespace

void SessionStateMessages::registerRoutes(MessageRoutes& routes,
                                          const std::function<void(const IncomingMessage&)>& passOn)
{
    using Self = SessionStateMessages;
    using Handle = void (Self::*)(const IncomingMessage&);
    const std::pair<const char*, Handle> whole[] = {
        {kClearAnnotation, &Self::handleClearAnnotation},
        {kCallback, &Self::handleCallback},
        {kKeyboard, &Self::handleKeyboard},
        {kCast, &Self::handleCast},
        {kAudio, &Self::handleAudio},
        {kDoNotDisturb, &Self::handleDoNotDisturb},
        {kSynchronize, &Self::handleSynchronize},
        {kStopCall, &Self::handleStopCall},
        {kAnnotation, &Self::handleAnnotation},
        {kClient, &Self::handleClient},
        {kHost, &Self::handleHost},
    };
    for (const auto& [type, handle] : whole)
        routes.route(type, MessageRoutes::bind(this, handle));
    // Only the status form is the channel's; the board's answers go to the windows.
    routes.route(kByom, kAction, {{kStatus, MessageRoutes::bind(this, &Self::handleByomStatus)}}, passOn);
}

void SessionStateMessages::handleCast(const IncomingMessage& message)
{
    const auto cmd = command(message);
    if (!cmd || *cmd != QLatin1StringView(kParameter))
        return;
    const auto scale = message.requireFloating(kResolution);
    const auto fps = scale ? message.requireInteger32(kFps) : std::nullopt;
    const auto maximum = fps ? message.requireInteger32(kMaximumBitrate) : std::nullopt;
    const auto minimum = maximum ? message.requireInteger32(kMinimumBitrate) : std::nullopt;
    if (!minimum)
        return;
    const CaptureParameters wanted{*scale, *fps, *maximum, *minimum};
    // The capture size and the encoders are computed from these: a value they cannot use stays out.
    // A minimum above the maximum leaves the encoders no rate to choose.
    if (!areUsableCaptureValues(wanted.scale, wanted.fps, wanted.maximumBitrate, wanted.minimumBitrate)
        || wanted.minimumBitrate > wanted.maximumBitrate) {
        LC_LOG_WARN("[SocketManager] cast parameters out of range ignored: resolution {} fps {} bitrate {} to {}",
                    wanted.scale, wanted.fps, wanted.minimumBitrate, wanted.maximumBitrate);
        return;
    }
    if (wanted == services_.captureParameters())
        return;
    services_.setCaptureParameters(wanted);
    postNotification(kUpdateResolution);
}

void SessionStateMessages::handleAudio(const IncomingMessage& message)
{
    const auto cmd = command(message);
    if (!cmd || *cmd != QLatin1StringView(kMute))
        return;
    const auto action = message.requireText(kAction);
    if (!action)
        return;
    services_.setHostAudioEnabled(*action == QLatin1StringView(kEnable));
    postNotification(kUpdateAudioMute);
}

void SessionStateMessages::handleClient(const IncomingMessage& message)
{
    const auto cmd = command(message);
    if (!cmd || *cmd != QLatin1StringView(kSettings))
        return;
    if (const auto display = message.requireInteger(kDisplay))
        HomeManger::shared().clientDisplay = *display;
}

void SessionStateMessages::handleHost(const IncomingMessage& message)
{
    const auto cmd = command(message);
    if (!cmd || *cmd != QLatin1StringView(kResolution))
        return;
    const auto width = message.integer(kScreenWidth);
    const auto height = message.integer(kScreenHeight);
    if (width)
        services_.setClientScreenWidth(static_cast<double>(*width));
    if (height)
        services_.setClientScreenHeight(static_cast<double>(*height));
    LC_LOG_INFO("[SocketManager] host resolution updated: {} x {}", static_cast<double>(width.value_or(0)),
                static_cast<double>(height.value_or(0)));
}

void SessionStateMessages::handleKeyboard(const IncomingMessage& message)
{
    const auto action = message.requireText(kAction);
    if (!action)
        return;
    // Keys typed here are the user's: the board may type only while the user has handed it control.
    // The key itself is never logged.
    if (!services_.isReverseControlActive()) {
        LC_LOG_INFO("[SocketManager] key press from the board ignored: no reverse control session");
        return;
    }
    if (!services_.keySimulator) {
        LC_LOG_WARN("[SocketManager] key press from the board ignored: no keyboard bridge");
        return;
    }
    services_.keySimulator->simulateKey(*action);
}

void SessionStateMessages::handleStopCall(const IncomingMessage& message)
{
    const auto direction = message.requireText(kDirection);
    if (!direction)
        return;
    if (*direction == QLatin1StringView(kUp))
        postNotification(kStopCallUp);
    else if (*direction == QLatin1StringView(kDown))
        postNotification(kStopCallDown);
}

void SessionStateMessages::handleCallback(const IncomingMessage& message)
{
    const auto url = message.text(kUrl);
    if (!url && !message.requireText(kErrCode))
        return;
    const auto callback = message.requireInteger(kCallback);
    if (!callback)
        return;
    if (*callback != screenshotCallbackId.load()) {
        LC_LOG_INFO("[SocketManager] stale screenshot answer {} ignored (waiting for {})", *callback,
                    screenshotCallbackId.load());
        return;
    }
    ++screenshotCallbackId;
    if (!url) {
        screenshotFailed();
        return;
    }
    QString screenshotURL = *url;
    if (HomeManger::shared().compatCode == 1) {
        const auto opened = decryptURL(screenshotURL);
        if (!opened) {
            // A damaged address is not fetched; the user learns that the screenshot was not saved.
            screenshotFailed();
            return;
        }
        screenshotURL = *opened;
    }
    LC_LOG_INFO("[SessionStateMessages] Screenshot url: {}", screenshotURL);
    services_.downloadScreenshot(screenshotURL);
}

void SessionStateMessages::screenshotFailed()
{
    HomeManger::shared().isSavingScreenshot = false;
    postNotification(kScreenshotSaved);
    services_.showToast(Localization::localized(latin1(kSaveScreenshotFailDescription)));
}

void SessionStateMessages::handleAnnotation(const IncomingMessage& message)
{
    const auto exist = message.requireBoolean(kExist);
    if (!exist || !*exist)
        return;
    MainQueue::async([show = services_.showClearAnnotationAlert] { show(); });
}

void SessionStateMessages::handleClearAnnotation(const IncomingMessage& message)
{
    postNotification(kClearAnnotation, message.object().toVariantMap());
}

void SessionStateMessages::handleDoNotDisturb(const IncomingMessage& message)
{
    const auto cmd = command(message);
    if (!cmd || *cmd != QLatin1StringView(kStatus))
        return;
    const auto action = message.requireBoolean(kAction);
    if (!action)
        return;
    HomeManger::shared().isDoNotDisturbEnable = *action;
    postNotification(kUpdateDoNotDisturb);
}

void SessionStateMessages::handleSynchronize(const IncomingMessage& message)
{
    const auto cmd = command(message);
    if (!cmd)
        return;
    HomeManger& home = HomeManger::shared();
    const bool isStatus = *cmd == QLatin1StringView(kStatus);
    if (!isStatus && *cmd != QLatin1StringView(kPermission))
        return;
    const auto action = message.requireBoolean(kAction);
    if (!action)
        return;
    bool& field = isStatus ? home.isSynchronizeStatusEnable : home.isSynchronizePermissionEnable;
    if (field == *action)
        return;
    field = *action;
    postNotification(kUpdateSynchronize);
    if (isStatus)
        postNotification(kHostControllerAdvanceRefresh);
}

void SessionStateMessages::handleByomStatus(const IncomingMessage& message)
{
    const auto state = message.requireText(kSwitch);
    if (!state)
        return;
    if (*state == QLatin1StringView(kOff)) {
        isHostBYOMEnabled = false;
        HomeManger& home = HomeManger::shared();
        home.lastBYOMCameraEnable = false;
        home.lastBYOMMicEnable = false;
        if (services_.isBYOMRunning()) {
            services_.stopBYOM();
            sendBYOM(latin1(kStop));
            services_.showToast(Localization::localized(latin1(kBYOMHostDisabledDescription)));
        }
    } else if (*state == QLatin1StringView(kOn)) {
        isHostBYOMEnabled = true;
    }
    postNotification(kUpdateBYOM);
}

void SessionStateMessages::sendBYOM(const QString& action)
{
    services_.send(QJsonObject{{latin1(kType), latin1(kByom)}, {latin1(kAction), action}});
}

} // namespace lc
