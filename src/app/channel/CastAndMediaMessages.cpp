#include "app/channel/CastAndMediaMessages.h"

#include "app/channel/IncomingMessage.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/channel/MessageRoutes.h"
#include "app/channel/MediaURLProtection.h"
#include "app/core/HomeManger.h"
#include "app/core/SharedMediaNotifications.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace lc {

using namespace incoming;

namespace {

// Opens a protected address in place; one that is rejected is dropped rather than used.
void openProtected(std::optional<QString>& url)
{
    if (!url)
        return;
    url = decryptURL(*url);
}

} // namespace

void CastAndMediaMessages::registerRoutes(MessageRoutes& routes)
{
    using Self = CastAndMediaMessages;
    routes.route(kCastRequest, kCmd,
                 {{kResponse, MessageRoutes::bind(this, &Self::handleCastResponse)},
                  {kRequest, MessageRoutes::bind(this, &Self::handleCastRequest)}});
    routes.route(kPlayMedia, MessageRoutes::bind(this, &Self::handlePlayMedia));
    routes.route(kShareMedia, kCmd,
                 {{kEnable, MessageRoutes::bind(this, &Self::enableSharedMedia)},
                  {kDisable, [this](const IncomingMessage&) { disableSharedMedia(); }}});
}

void CastAndMediaMessages::handleCastRequest(const IncomingMessage& message)
{
    const auto name = message.requireShownText(kName);
    const auto ip = name ? message.requireShownText(kIp) : std::nullopt;
    const auto url = ip ? message.requireText(kUrl) : std::nullopt;
    const auto category = url ? message.requireText(kCategory) : std::nullopt;
    if (!category)
        return;
    postNotification(kCloseAlertview);
    HomeManger& home = HomeManger::shared();
    home.requestDevice.name = *name;
    home.requestDevice.ip = *ip;
    std::optional<QString> preview = *url;
    if (home.compatCode == 1)
        openProtected(preview);
    // Without a usable preview the moderator still decides; the sheet just shows no picture.
    home.requestDevice.previewURL = preview;
    home.requestDevice.category = *category;
    home.requestDevice.uid = message.text(kUid).value_or(QString());
    MainQueue::async([show = services_.showAskCastPermission] { show(); });
}

void CastAndMediaMessages::handleCastResponse(const IncomingMessage& message)
{
    const auto action = message.requireText(kAction);
    if (!action)
        return;
    if (*action == QLatin1StringView(kApprove)) {
        postNotification(kCloseCastAlertview);
        postNotification(kCastRequestApprove);
    } else if (*action == QLatin1StringView(kDeny)) {
        postNotification(kCloseCastAlertview);
        postNotification(kCastRequestDeny);
    } else if (*action == QLatin1StringView(kCancel) || *action == QLatin1StringView(kClose)) {
        postNotification(kCloseCastAlertview);
    } else if (*action == QLatin1StringView(kFeedback)) {
        postNotification(kDismissAllAlertview);
        postNotification(kCastRequestFeedbackName,
                         {{latin1(kName), message.shownText(kControllerName).value_or(QString())}});
    } else if (*action == QLatin1StringView(kForbid)) {
        postNotification(kCastRequestForbid,
                         {{latin1(kCategory), message.text(kCategory).value_or(QString())}});
    }
}

void CastAndMediaMessages::handlePlayMedia(const IncomingMessage& message)
{
    const auto mediaType = message.requireText(kMediaType);
    if (!mediaType)
        return;
    const bool isImage = *mediaType == QLatin1StringView(kImage);
    if (!isImage && *mediaType != QLatin1StringView(kVideo)) {
        LC_LOG_INFO("[SocketManager] \"playMedia\" of an unknown media type ignored");
        return;
    }
    const auto index = message.requireInteger(kIndex);
    if (!index)
        return;
    HomeManger& home = HomeManger::shared();
    if (isImage) {
        home.imageListIndex = *index;
        home.lastImageListIndex = *index;
    } else {
        home.videoListIndex = *index;
        home.lastVideoListIndex = *index;
    }
    postNotification(kMediaShareUpadteImageIndex);
}

void CastAndMediaMessages::enableSharedMedia(const IncomingMessage& message)
{
    const auto data = message.requireDictionary(kData);
    if (!data)
        return;
    const auto list = IncomingMessage::nested(message, *data).requireDictionaryList(kList);
    if (!list)
        return;
    QString error;
    auto decoded = Media::decodeList(*list, &error);
    if (!decoded) {
        LC_LOG_ERROR("[SocketManager] Media model decode fail: {}", error);
        return;
    }
    HomeManger& home = HomeManger::shared();
    if (home.compatCode == 1) {
        for (Media& media : *decoded) {
            openProtected(media.url);
            openProtected(media.thumbnail);
        }
    }
    home.mediaListArray = std::move(*decoded);
    home.rebuildMediaIndex();
    postNotification(kShareMediaEnable);
}

void CastAndMediaMessages::disableSharedMedia()
{
    HomeManger& home = HomeManger::shared();
    if (home.isDownloading) {
        services_.cancelAllDownloads();
        MainQueue::async([show = services_.showDownloadMediaFailedAlert] { show(); });
        home.isDownloading = false;
    }
    home.selectedIDs.clear();
    home.downloadStates.clear();
    home.progressByID.clear();
    home.mediaListArray.clear();
    home.rebuildMediaIndex();
    postNotification(kShareMediaDisable);
}

} // namespace lc
