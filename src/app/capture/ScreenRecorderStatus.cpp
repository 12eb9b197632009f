// The content check a casting window runs every few seconds: the cast display or window must still
// exist, and a window that changed size asks for the stream to follow.

#include "app/capture/ScreenRecorder.h"

#include "app/core/AppNotifications.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace lc {

void ScreenRecorder::checkContentStatus(std::function<void()> done)
{
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    const quint64 generation = generation_;
    source_->getShareableContent(false, true, [weak, generation, done](std::optional<ShareableContent> content,
                                                                        const CaptureError& error) {
        auto finish = [&done] {
            if (done)
                done();
        };
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return finish();
        if (!content) {
            LC_LOG_ERROR("[ScreenRecorder] Failed to get the shareable content: {}", error.description);
            return finish();
        }
        const auto windows = self->filterWindows(content->windows);
        HomeManger& home = HomeManger::shared();
        if (!home.currentMirrorContent)
            return finish();
        const MirrorContent current = *home.currentMirrorContent;
        bool matched = false;
        if (home.mirrorContentType == MirrorContentType::screen) {
            for (const CaptureDisplay& display : content->displays) {
                if (display.displayID == current.id() ||
                    (current.id() == 0 && display.name == QLatin1String(kExtendedDisplayName)))
                    matched = true;
            }
        } else if (!content->windowsAvailable) {
            // Nothing to look for: the stream of a window the desktop picked ends by itself with it.
            // Only that stream knows the window's size; the board is told it once known and on change.
            matched = true;
            const std::shared_ptr<CaptureStream>& stream = self->captureEngine_.stream();
            const QSizeF size = stream ? QSizeF(stream->contentSize()) : QSizeF();
            if (!size.isEmpty() && size != home.selectedContentSize) {
                LC_LOG_DEBUG("[ScreenRecorder] checkContentStatus sendUpdateResolution window {} {:.6f} {:.6f}",
                             home.selectedContentSize ? "known" : "none", size.width(), size.height());
                home.selectedContentSize = size;
                NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
            }
        } else {
            for (const CaptureWindow& window : windows) {
                if (window.windowID != current.id())
                    continue;
                matched = true;
                const QSizeF size = window.frame.size();
                if (!home.selectedContentSize) {
                    home.selectedContentSize = size;
                    self->selectedWindow_ = window;
                } else if (size.width() != home.selectedContentSize->width() ||
                           size.height() != home.selectedContentSize->height()) {
                    LC_LOG_DEBUG("[ScreenRecorder] checkContentStatus sendUpdateResolution window {} {} {:.6f} {:.6f}",
                                 home.selectedContentSize->width(), home.selectedContentSize->height(), size.width(),
                                 size.height());
                    home.selectedContentSize = size;
                    self->selectedWindow_ = window;
                    NotificationCenter::defaultCenter().post(kUpdateResolutionNotification);
                }
            }
        }
        if (matched) {
            self->contentNotFoundCount_ = 0;
            return finish();
        }
        ++self->contentNotFoundCount_;
        LC_LOG_DEBUG("[ScreenRecorder] checkContentStatus Content not Existed {} {} ({}/{})", current.name(), current.id(),
                     self->contentNotFoundCount_, kContentNotFoundThreshold);
        if (self->contentNotFoundCount_ >= kContentNotFoundThreshold) {
            self->contentNotFoundCount_ = 0;
            NotificationCenter::defaultCenter().post(notifications::kCloseCastView);
        }
        finish();
    });
}

} // namespace lc
