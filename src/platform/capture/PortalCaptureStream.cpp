#include "platform/capture/PortalCaptureStream.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <unistd.h>

namespace lc {
namespace {

using Reason = CaptureError::Reason;

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The portal's answers to a request.
constexpr uint kResponseCancelled = 1;

// Grants and the keeping of the user's answer came with version 4 of the interface.
constexpr uint kGrantsVersion = 4;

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

bool isVirtual(const ContentFilter& filter)
{
    return filter.kind() == ContentFilter::Kind::display && filter.display().displayID == PortalScreenSource::kVirtualDisplayID;
}

uint sourceTypeOf(const ContentFilter& filter)
{
    // The extended display is a virtual monitor the compositor makes for this session.
    if (isVirtual(filter))
        return PortalScreenSource::kSourceVirtual;
    return filter.kind() == ContentFilter::Kind::window ? PortalScreenSource::kSourceWindow : PortalScreenSource::kSourceMonitor;
}

QString sourceWords(uint type)
{
    switch (type) {
    case PortalScreenSource::kSourceWindow: return QStringLiteral("single windows");
    case PortalScreenSource::kSourceVirtual: return QStringLiteral("virtual monitors");
    default: return QStringLiteral("screens");
    }
}

QString stepWords(PortalCaptureStream::Step step)
{
    using Step = PortalCaptureStream::Step;
    switch (step) {
    case Step::creatingSession: return QStringLiteral("opening a session");
    case Step::selectingSources: return QStringLiteral("choosing what to share");
    case Step::starting: return QStringLiteral("starting to share");
    default: return QStringLiteral("sharing");
    }
}

// A stream's "size" property: two integers in a structure.
QSize sizeProperty(const QVariantMap& properties)
{
    const QVariant value = properties.value(QStringLiteral("size"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    int width = 0;
    int height = 0;
    argument.beginStructure();
    argument >> width >> height;
    argument.endStructure();
    return width > 0 && height > 0 ? QSize(width, height) : QSize();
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
    auto source = source_.lock();
    if (!QDBusConnection::sessionBus().isConnected() || !source) {
        fail({4, QStringLiteral("no session bus")});
        return;
    }
    // What the portal offers decides the cursor mode and whether the answer can be kept.
    step_ = Step::askingProperties;
    source->properties([self = QPointer(this)](std::optional<PortalScreenSource::Properties> offered) {
        if (self && self->step_ == Step::askingProperties)
            self->createSession(offered);
    });
}

void PortalCaptureStream::createSession(const std::optional<PortalScreenSource::Properties>& offered)
{
    if (offered) {
        offered_ = *offered;
        const uint type = sourceTypeOf(filter_);
        if (!(offered_.sourceTypes & type)) {
            fail({4, QStringLiteral("this desktop's screen-cast portal cannot share %1").arg(sourceWords(type)),
                  Reason::refusedByDesktop});
            return;
        }
    }
    step_ = Step::creatingSession;
    request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), nextToken("session")}});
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
            fail({4, method + QStringLiteral(": ") + call->error().message()});
    });
}

void PortalCaptureStream::onResponse(uint response, const QVariantMap& results)
{
    if (step_ == Step::ended)
        return;
    if (response == kResponseCancelled) {
        fail({4, QStringLiteral("the user cancelled the desktop's screen-share dialog while %1").arg(stepWords(step_)),
              Reason::cancelledByUser});
        return;
    }
    if (response != 0) {
        fail({4, QStringLiteral("the desktop refused to share while %1 (answer %2)").arg(stepWords(step_)).arg(response),
              Reason::refusedByDesktop});
        return;
    }
    switch (step_) {
    case Step::creatingSession:
        selectSources(results);
        break;
    case Step::selectingSources:
        step_ = Step::starting;
        request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(sessionHandle_)), QString()}, {});
        break;
    case Step::starting:
        takeStreams(results);
        break;
    default:
        break;
    }
}

void PortalCaptureStream::selectSources(const QVariantMap& results)
{
    sessionHandle_ = results.value(QStringLiteral("session_handle")).toString();
    // The desktop may end the session at any time (its "stop sharing" button, a logout).
    QDBusConnection::sessionBus().connect(kPortalService, sessionHandle_, kSessionInterface, QStringLiteral("Closed"), this,
                                          SLOT(onSessionClosed(QVariantMap)));
    step_ = Step::selectingSources;
    QVariantMap options{{QStringLiteral("types"), sourceTypeOf(filter_)}, {QStringLiteral("multiple"), false}};
    if (const uint cursor = PortalScreenSource::cursorModeFor(offered_.cursorModes))
        options.insert(QStringLiteral("cursor_mode"), cursor);
    if (offered_.version >= kGrantsVersion) {
        // A grant is handed back only for the display it was given for; the user's answer is kept for
        // this run, or for good only for the display the user chose to remember.
        PortalScreenSource::GrantUse use;
        if (auto source = source_.lock())
            use = source->takeGrant(filter_);
        options.insert(QStringLiteral("persist_mode"), use.keep);
        if (!use.grant.isEmpty())
            options.insert(QStringLiteral("restore_token"), use.grant);
        LC_LOG_INFO("[Capture] screen cast portal: sources {}, cursor {}, answer kept {}, with a grant: {}",
                    sourceTypeOf(filter_), options.value(QStringLiteral("cursor_mode")).toUInt(), use.keep,
                    !use.grant.isEmpty());
    }
    request(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(sessionHandle_))}, options);
}

void PortalCaptureStream::takeStreams(const QVariantMap& results)
{
    if (auto source = source_.lock())
        source->keepGrant(filter_, results.value(QStringLiteral("restore_token")).toString());
    const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
    streams.beginArray();
    while (!streams.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        streams.beginStructure();
        streams >> node >> properties;
        streams.endStructure();
        if (nodeId_ == 0) {
            nodeId_ = node;
            startSize_ = sizeProperty(properties);
        }
    }
    streams.endArray();
    if (nodeId_ == 0) {
        fail({4, QStringLiteral("the portal shared no stream")});
        return;
    }
    step_ = Step::openingRemote;
    openRemote();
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
        if (step_ != Step::openingRemote)
            return; // stopped or ended meanwhile
        if (reply.isError() || !reply.value().isValid()) {
            fail({4, QStringLiteral("OpenPipeWireRemote: ") + reply.error().message()});
            return;
        }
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
            // From PipeWire's thread: the capture ends on the main thread, with the portal session.
            [self = QPointer(this)](const CaptureError& error) {
                MainQueue::async(self, [self, error] {
                    if (self)
                        self->fail(error);
                });
            });
        applyOutput();
        CaptureError error;
        if (!receiver_->start(fd, nodeId_, &error)) {
            receiver_.reset();
            fail(error);
            return;
        }
        step_ = Step::streaming;
        LC_LOG_INFO("[Capture] the portal shares PipeWire node {}", nodeId_);
    });
}

void PortalCaptureStream::applyOutput()
{
    if (!receiver_)
        return;
    // A window keeps its own size, whatever it is now and becomes: fitted into another size it
    // would reach the board with bars around it, and the board's touches would miss.
    const bool window = filter_.kind() == ContentFilter::Kind::window;
    receiver_->setOutput(window ? 0 : configuration_.width, window ? 0 : configuration_.height,
                         configuration_.pixelFormat, configuration_.preservesAspectRatio);
}

QSize PortalCaptureStream::contentSize() const
{
    if (filter_.kind() != ContentFilter::Kind::window)
        return {};
    const QSize delivered = receiver_ ? receiver_->nodeSize() : QSize();
    return delivered.isEmpty() ? startSize_ : delivered;
}

void PortalCaptureStream::onSessionClosed(const QVariantMap&)
{
    if (step_ == Step::ended)
        return;
    sessionHandle_.clear(); // closed already
    fail({4, QStringLiteral("the desktop closed the screen-cast session"), Reason::endedByDesktop});
}

void PortalCaptureStream::fail(const CaptureError& error)
{
    if (step_ == Step::ended)
        return;
    LC_LOG_ERROR("[Capture] screen cast portal: {}", error.description);
    step_ = Step::ended;
    // No picture after the end is reported.
    receiver_.reset();
    endSession();
    if (auto out = output())
        out->streamDidStopWithError(error);
}

void PortalCaptureStream::endSession()
{
    if (sessionHandle_.isEmpty())
        return;
    auto bus = QDBusConnection::sessionBus();
    bus.disconnect(kPortalService, sessionHandle_, kSessionInterface, QStringLiteral("Closed"), this,
                   SLOT(onSessionClosed(QVariantMap)));
    bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, sessionHandle_, kSessionInterface, QStringLiteral("Close")));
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
    applyOutput();
    complete(std::move(completion));
}

void PortalCaptureStream::updateContentFilter(const ContentFilter& filter, Completion completion)
{
    // What is shared was chosen in the portal's dialog; a new filter cannot change it.
    filter_ = filter;
    complete(std::move(completion));
}

} // namespace lc
