#include "platform/capture/PortalCaptureStream.h"

#include "platform/capture/PortalScreenSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <QCoreApplication>

#include <atomic>
#include <unistd.h>

namespace lc {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint kSourceMonitor = 1;
constexpr uint kSourceWindow = 2;
constexpr uint kCursorEmbedded = 2;
constexpr uint kPersistUntilRevoked = 2;

// Tokens name the portal's request and session objects; they must not repeat within this process.
QString nextToken(const char* stem)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("lc_%1_%2_%3").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The portal names its request objects after the caller's unique bus name and a token of ours.
QString requestPathFor(const QString& token)
{
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace

PortalCaptureStream::PortalCaptureStream(std::weak_ptr<PortalScreenSource> source, ContentFilter filter,
                                         StreamConfiguration configuration)
    : source_(std::move(source)), filter_(std::move(filter)), configuration_(configuration)
{
}

PortalCaptureStream::~PortalCaptureStream()
{
    receiver_.reset();
    endSession();
}

std::optional<CaptureError> PortalCaptureStream::addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                                 CaptureOutputType type)
{
    if (type == CaptureOutputType::screen) {
        std::lock_guard lock(outputMutex_);
        screenOutput_ = output;
    }
    return std::nullopt;
}

std::shared_ptr<CaptureStreamOutput> PortalCaptureStream::output()
{
    std::lock_guard lock(outputMutex_);
    return screenOutput_.lock();
}

void PortalCaptureStream::startCapture()
{
    if (step_ != Step::idle)
        return;
    if (!QDBusConnection::sessionBus().isConnected()) {
        fail(QStringLiteral("no session bus"));
        return;
    }
    step_ = Step::creatingSession;
    request(QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), nextToken("session")}});
}

void PortalCaptureStream::request(const QString& method, const QList<QVariant>& arguments, QVariantMap options)
{
    const QString token = nextToken("request");
    auto bus = QDBusConnection::sessionBus();
    if (!requestPath_.isEmpty())
        bus.disconnect(QString(), requestPath_, kRequestInterface, QStringLiteral("Response"), this,
                       SLOT(onResponse(uint, QVariantMap)));
    requestPath_ = requestPathFor(token);
    // Subscribed before the call, so that a quick answer is not missed.
    bus.connect(QString(), requestPath_, kRequestInterface, QStringLiteral("Response"), this,
                SLOT(onResponse(uint, QVariantMap)));
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenCastInterface, method);
    QList<QVariant> all = arguments;
    all << options;
    message.setArguments(all);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError())
            fail(method + QStringLiteral(": ") + call->error().message());
    });
}

void PortalCaptureStream::onResponse(uint response, const QVariantMap& results)
{
    if (response != 0) {
        // 1: the user cancelled, 2: the desktop refused.
        fail(QStringLiteral("the portal answered %1 while %2").arg(response).arg(static_cast<int>(step_)));
        return;
    }
    auto source = source_.lock();
    switch (step_) {
    case Step::creatingSession: {
        sessionHandle_ = results.value(QStringLiteral("session_handle")).toString();
        step_ = Step::selectingSources;
        // The extended display is a virtual monitor the compositor makes for this session; a restore
        // token names a monitor or window that exists, so it is not given for one.
        const bool extended = filter_.kind() == ContentFilter::Kind::display &&
                              filter_.display().displayID == PortalScreenSource::kVirtualDisplayID;
        const uint types = extended ? PortalScreenSource::kSourceVirtual
                                    : filter_.kind() == ContentFilter::Kind::window ? kSourceWindow : kSourceMonitor;
        QVariantMap options{{QStringLiteral("types"), types},
                            {QStringLiteral("multiple"), false},
                            {QStringLiteral("cursor_mode"), kCursorEmbedded},
                            {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
        if (source && !extended && !source->restoreToken().isEmpty())
            options.insert(QStringLiteral("restore_token"), source->restoreToken());
        request(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(sessionHandle_))}, options);
        break;
    }
    case Step::selectingSources:
        step_ = Step::starting;
        request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(sessionHandle_)), QString()}, {});
        break;
    case Step::starting: {
        const QString token = results.value(QStringLiteral("restore_token")).toString();
        const bool extended = filter_.kind() == ContentFilter::Kind::display &&
                              filter_.display().displayID == PortalScreenSource::kVirtualDisplayID;
        if (source && !extended && !token.isEmpty())
            source->setRestoreToken(token);
        const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
        streams.beginArray();
        while (!streams.atEnd() && nodeId_ == 0) {
            uint node = 0;
            QVariantMap properties;
            streams.beginStructure();
            streams >> node >> properties;
            streams.endStructure();
            nodeId_ = node;
        }
        streams.endArray();
        if (nodeId_ == 0) {
            fail(QStringLiteral("the portal shared no stream"));
            return;
        }
        step_ = Step::openingRemote;
        openRemote();
        break;
    }
    default:
        break;
    }
}

void PortalCaptureStream::openRemote()
{
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenCastInterface,
                                                          QStringLiteral("OpenPipeWireRemote"));
    message.setArguments({QVariant::fromValue(QDBusObjectPath(sessionHandle_)), QVariantMap()});
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (reply.isError() || !reply.value().isValid()) {
            fail(QStringLiteral("OpenPipeWireRemote: ") + reply.error().message());
            return;
        }
        if (step_ != Step::openingRemote)
            return; // stopped meanwhile
        const int fd = dup(reply.value().fileDescriptor());
        std::weak_ptr<CaptureStreamOutput> weakOutput;
        {
            std::lock_guard lock(outputMutex_);
            weakOutput = screenOutput_;
        }
        receiver_ = std::make_unique<PipeWireVideoReceiver>(
            [weakOutput](const CaptureSample& sample) {
                if (auto out = weakOutput.lock())
                    out->streamDidOutputSample(sample);
            },
            [weakOutput](const CaptureError& error) {
                if (auto out = weakOutput.lock())
                    out->streamDidStopWithError(error);
            });
        receiver_->setOutput(configuration_.width, configuration_.height, configuration_.pixelFormat,
                             configuration_.preservesAspectRatio);
        CaptureError error;
        if (!receiver_->start(fd, nodeId_, &error)) {
            receiver_.reset();
            fail(error.description);
            return;
        }
        step_ = Step::streaming;
        LC_LOG_INFO("[Capture] the portal shares PipeWire node {}", nodeId_);
    });
}

void PortalCaptureStream::fail(const QString& why)
{
    if (step_ == Step::ended)
        return;
    LC_LOG_ERROR("[Capture] screen cast portal: {}", why);
    step_ = Step::ended;
    endSession();
    if (auto out = output())
        out->streamDidStopWithError({4, why});
}

void PortalCaptureStream::endSession()
{
    if (sessionHandle_.isEmpty())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, sessionHandle_, kSessionInterface,
                                                          QStringLiteral("Close"));
    QDBusConnection::sessionBus().asyncCall(message);
    sessionHandle_.clear();
}

void PortalCaptureStream::stopCapture(Completion completion)
{
    step_ = Step::ended;
    receiver_.reset();
    endSession();
    complete(std::move(completion));
}

void PortalCaptureStream::updateConfiguration(const StreamConfiguration& configuration, Completion completion)
{
    configuration_ = configuration;
    if (receiver_)
        receiver_->setOutput(configuration.width, configuration.height, configuration.pixelFormat,
                             configuration.preservesAspectRatio);
    complete(std::move(completion));
}

void PortalCaptureStream::updateContentFilter(const ContentFilter& filter, Completion completion)
{
    // What is shared was chosen in the portal's dialog; a new filter cannot change it.
    filter_ = filter;
    complete(std::move(completion));
}

} // namespace lc
