#include "platform/capture/PortalScreenSource.h"

#include "platform/capture/PortalCaptureStream.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <optional>
#include <utility>

namespace lc {

// The extended display while its VirtualDisplay lives: what the content list shows of it.
struct PortalScreenSource::VirtualState {
    std::mutex mutex;
    std::optional<CaptureDisplay> display;
};

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
constexpr int kPropertiesTimeoutMs = 5000;

QDBusMessage propertiesRequest()
{
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("GetAll"));
    message.setArguments({kScreenCastInterface});
    return message;
}

std::optional<PortalScreenSource::Properties> propertiesFrom(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap values = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    PortalScreenSource::Properties properties;
    properties.sourceTypes = values.value(QStringLiteral("AvailableSourceTypes")).toUInt();
    properties.cursorModes = values.value(QStringLiteral("AvailableCursorModes")).toUInt();
    properties.version = values.value(QStringLiteral("version")).toUInt();
    return properties;
}

// A grant belongs to the display the user picked; a window or the extended display has none.
std::optional<QString> grantKey(const ContentFilter& filter)
{
    if (filter.kind() != ContentFilter::Kind::display || filter.display().displayID == PortalScreenSource::kVirtualDisplayID)
        return std::nullopt;
    return filter.display().name;
}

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

void PortalScreenSource::properties(std::function<void(std::optional<Properties>)> answer)
{
    if (properties_) {
        MainQueue::async([answer = std::move(answer), known = properties_] { answer(known); });
        return;
    }
    propertyWaiters_.push_back(std::move(answer));
    if (propertyWaiters_.size() > 1)
        return; // asked already
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(propertiesRequest(), kPropertiesTimeoutMs));
    std::weak_ptr<PortalScreenSource> weak = weak_from_this();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [weak](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        auto self = weak.lock();
        if (!self)
            return;
        const std::optional<Properties> known = propertiesFrom(call->reply());
        if (known)
            self->properties_ = known;
        else
            LC_LOG_WARN("[Capture] the screen-cast portal cannot be asked: {}", call->error().message());
        for (auto& waiter : std::exchange(self->propertyWaiters_, {}))
            waiter(known);
    });
}

std::optional<PortalScreenSource::Properties> PortalScreenSource::propertiesNow() const
{
    if (!properties_)
        properties_ = propertiesFrom(QDBusConnection::sessionBus().call(propertiesRequest(), QDBus::Block,
                                                                        kPropertiesTimeoutMs));
    return properties_;
}

uint PortalScreenSource::cursorModeFor(uint offered)
{
    // The board shows the pointer only where it is drawn into the picture. Metadata alone would need
    // us to draw it: a desktop offering that and hidden gets hidden, which casts the same picture.
    for (uint mode : {kCursorEmbedded, kCursorHidden, kCursorMetadata})
        if (offered & mode)
            return mode;
    return 0;
}

QString PortalScreenSource::virtualDisplayReason(const std::optional<Properties>& properties)
{
    if (!properties)
        return QStringLiteral("The desktop's screen-cast portal cannot be reached.");
    if (!(properties->sourceTypes & kSourceVirtual))
        return QStringLiteral("This desktop's screen-cast portal offers no virtual monitors.");
    return {};
}

QString PortalScreenSource::virtualDisplayUnavailableReason() const
{
    return virtualDisplayReason(propertiesNow());
}

void PortalScreenSource::checkVirtualDisplay(std::function<void(QString reason)> answer)
{
    properties([answer = std::move(answer)](std::optional<Properties> known) { answer(virtualDisplayReason(known)); });
}

PortalScreenSource::GrantUse PortalScreenSource::takeGrant(const ContentFilter& filter)
{
    const std::optional<QString> key = grantKey(filter);
    if (!key)
        return {kKeepNot, {}};
    const std::shared_ptr<ShareGrantStore>& store = shareGrantStore();
    if (store && store->remembers(filter.display())) {
        // Remembering a display shared already in this run keeps that answer, without asking again.
        GrantUse use{kKeepUntilRevoked, store->grant(filter.display())};
        if (!use.grant.isEmpty())
            store->setGrant(filter.display(), {});
        const QString thisRun = runGrants_.take(*key);
        if (use.grant.isEmpty())
            use.grant = thisRun;
        return use;
    }
    return {kKeepThisRun, runGrants_.take(*key)};
}

void PortalScreenSource::keepGrant(const ContentFilter& filter, const QString& grant)
{
    const std::optional<QString> key = grantKey(filter);
    if (!key || grant.isEmpty())
        return;
    const std::shared_ptr<ShareGrantStore>& store = shareGrantStore();
    if (store && store->remembers(filter.display()))
        store->setGrant(filter.display(), grant);
    else
        runGrants_.insert(*key, grant);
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
