#include "platform/capture/PortalScreenSource.h"

#include "platform/capture/PortalCaptureStream.h"
#include "platform/foundation/MainQueue.h"

#include <QGuiApplication>
#include <QScreen>

namespace lc {

void PortalScreenSource::getShareableContent(bool, bool, ContentCompletion completion)
{
    MainQueue::async([completion = std::move(completion)] {
        ShareableContent content;
        content.windowsAvailable = false;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            quint32 id = 1;
            for (QScreen* screen : QGuiApplication::screens()) {
                const QRect points = screen->geometry();
                const double scale = screen->devicePixelRatio();
                content.displays.push_back({id++, screen->name(),
                                            QRect(points.topLeft() * scale, points.size() * scale), scale});
            }
        }
        if (content.displays.empty())
            completion(std::nullopt, {5, QStringLiteral("no screens are known")});
        else
            completion(content, {});
    });
}

std::shared_ptr<CaptureStream> PortalScreenSource::makeStream(const ContentFilter& filter,
                                                              const StreamConfiguration& configuration)
{
    return std::make_shared<PortalCaptureStream>(weak_from_this(), filter, configuration);
}

QString PortalScreenSource::restoreToken() const
{
    std::lock_guard lock(mutex_);
    return restoreToken_;
}

void PortalScreenSource::setRestoreToken(const QString& token)
{
    std::lock_guard lock(mutex_);
    restoreToken_ = token;
}

} // namespace lc
