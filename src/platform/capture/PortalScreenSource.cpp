#include "platform/capture/PortalScreenSource.h"

#include "platform/capture/PortalCaptureStream.h"
#include "platform/foundation/MainQueue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <optional>

namespace lc {

// The extended display while its VirtualDisplay lives: what the content list shows of it.
struct PortalScreenSource::VirtualState {
    std::mutex mutex;
    std::optional<CaptureDisplay> display;
};

namespace {

class PortalVirtualDisplay : public VirtualDisplay {
public:
    PortalVirtualDisplay(std::shared_ptr<void> state, std::function<void()> release, QString name)
        : state_(std::move(state)), release_(std::move(release)), name_(std::move(name))
    {
    }
    ~PortalVirtualDisplay() override { release_(); }
    const QString& name() const override { return name_; }
    quint32 displayID() const override { return PortalScreenSource::kVirtualDisplayID; }

private:
    std::shared_ptr<void> state_;
    std::function<void()> release_;
    QString name_;
};

} // namespace

void PortalScreenSource::getShareableContent(bool, bool, ContentCompletion completion)
{
    std::optional<CaptureDisplay> extended;
    {
        std::lock_guard lock(mutex_);
        if (virtual_) {
            std::lock_guard virtualLock(virtual_->mutex);
            extended = virtual_->display;
        }
    }
    MainQueue::async([completion = std::move(completion), extended] {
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
        if (extended)
            content.displays.push_back(*extended);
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

uint PortalScreenSource::availableSourceTypes()
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({QStringLiteral("org.freedesktop.portal.ScreenCast"), QStringLiteral("AvailableSourceTypes")});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
}

QString PortalScreenSource::virtualDisplayUnavailableReason() const
{
    const uint types = availableSourceTypes();
    if (types == 0)
        return QStringLiteral("The desktop's screen-cast portal cannot be reached.");
    if (!(types & kSourceVirtual))
        return QStringLiteral("This desktop's screen-cast portal offers no virtual monitors.");
    return {};
}

std::unique_ptr<VirtualDisplay> PortalScreenSource::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor,
                                                                         QString* reason)
{
    if (const QString why = virtualDisplayUnavailableReason(); !why.isEmpty()) {
        if (reason)
            *reason = why;
        return nullptr;
    }
    auto state = std::make_shared<VirtualState>();
    {
        std::lock_guard virtualLock(state->mutex);
        state->display = CaptureDisplay{kVirtualDisplayID, descriptor.name,
                                        QRect(0, 0, static_cast<int>(descriptor.maxPixelsWide),
                                              static_cast<int>(descriptor.maxPixelsHigh)),
                                        1.0};
    }
    {
        std::lock_guard lock(mutex_);
        virtual_ = state;
    }
    std::weak_ptr<VirtualState> weakState = state;
    // Listed until released; a newer one made since is left alone.
    std::weak_ptr<PortalScreenSource> weakSelf = weak_from_this();
    auto release = [weakSelf, weakState] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::lock_guard lock(self->mutex_);
        if (self->virtual_ && self->virtual_ == weakState.lock())
            self->virtual_.reset();
    };
    return std::make_unique<PortalVirtualDisplay>(state, release, descriptor.name);
}

} // namespace lc
