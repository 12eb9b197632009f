#include "platform/audio/AudioDeviceList.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pulse/pulseaudio.h>

#include <chrono>

namespace lc {
namespace {

AudioDeviceList* installed = nullptr;

using SteadyClock = std::chrono::steady_clock;

// Whether a client.conf names a server or lets the library look for one on the network or the display.
bool namesServer(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        for (const QByteArray key : {"default-server", "auto-connect-localhost", "auto-connect-display"})
            if (line.startsWith(key) && line.mid(key.size()).trimmed().startsWith('='))
                return true;
    }
    return false;
}

// Whether the client library would find a server to connect to: one named by the caller, PULSE_SERVER or
// a client.conf, or the socket a server of the user (PipeWire's included) or of the system makes. Where
// there is none, a call ends at once without loading the library, which with the codecs it links keeps
// well over a megabyte resident in a program that asked once. The library is never asked to start a
// server itself (PA_CONTEXT_NOAUTOSPAWN).
bool serverMayAnswer(const QString& server)
{
    if (!server.isEmpty() || qEnvironmentVariableIsSet("PULSE_SERVER") || qEnvironmentVariableIsSet("PULSE_CLIENTCONFIG")
        || qEnvironmentVariableIsSet("PULSE_RUNTIME_PATH"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString home = QDir::homePath();
    // Without a runtime folder the library looks in folders of its own making.
    if (runtime.isEmpty() || home.isEmpty())
        return true;
    for (const QString& socket : {runtime + QStringLiteral("/pulse/native"), QStringLiteral("/run/pulse/native"),
                                  QStringLiteral("/var/run/pulse/native")})
        if (QFileInfo::exists(socket))
            return true;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = home + QStringLiteral("/.config");
    QStringList files{config + QStringLiteral("/pulse/client.conf"), home + QStringLiteral("/.pulse/client.conf"),
                      QStringLiteral("/etc/pulse/client.conf")};
    for (const QString& folder : {config + QStringLiteral("/pulse/client.conf.d"), QStringLiteral("/etc/pulse/client.conf.d")})
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
            if (file.fileName().endsWith(QLatin1String(".conf")))
                files << file.filePath();
    for (const QString& file : std::as_const(files))
        if (namesServer(file))
            return true;
    return false;
}

// One short connection to the sound server on a main loop of its own, driven by this thread until each
// request is answered or the deadline passes.
class PulseCall {
public:
    explicit PulseCall(const QString& server)
        : deadline_(SteadyClock::now() + std::chrono::milliseconds(PulseAudioDeviceList::kCallTimeoutMs))
    {
        if (!serverMayAnswer(server)) {
            noServer_ = true;
            return;
        }
        loop_ = pa_mainloop_new();
        // The client library sets a umask of its own for a moment while it loads its settings, makes its
        // runtime folder and reads its cookie, some of it only once the socket is up; files made on other
        // threads meanwhile must not get it, so the lock is held until the connection is settled.
        std::lock_guard umask(PrivateFiles::umaskLock());
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Lumacaster2");
        if (!context_)
            return;
        const QByteArray address = server.toUtf8();
        if (pa_context_connect(context_, server.isEmpty() ? nullptr : address.constData(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0)
            return;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || !iterate())
                return;
        }
    }

    ~PulseCall()
    {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_mainloop_free(loop_);
    }

    PulseCall(const PulseCall&) = delete;
    PulseCall& operator=(const PulseCall&) = delete;

    bool ready() const { return ready_; }
    pa_context* context() const { return context_; }
    const char* error() const
    {
        if (noServer_)
            return "none to connect to";
        return context_ ? pa_strerror(pa_context_errno(context_)) : "no context";
    }

    // Runs the loop until `operation` is done; false when it failed to start or the deadline passed.
    bool finish(pa_operation* operation)
    {
        if (!operation)
            return false;
        bool done = true;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (!iterate()) {
                pa_operation_cancel(operation);
                done = false;
                break;
            }
        }
        pa_operation_unref(operation);
        return done;
    }

private:
    bool iterate()
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - SteadyClock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0)
            return false;
        if (pa_mainloop_poll(loop_) < 0)
            return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

    SteadyClock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    bool noServer_ = false;
};

struct ListState {
    QList<AudioDevice> devices;
    bool failed = false;
};

QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* state = static_cast<ListState*>(data);
    if (eol < 0)
        state->failed = true;
    if (eol != 0 || !info)
        return;
    state->devices << AudioDevice{info->index, text(info->name), text(info->description), AudioDirection::output};
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* state = static_cast<ListState*>(data);
    if (eol < 0)
        state->failed = true;
    if (eol != 0 || !info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    state->devices << AudioDevice{info->index, text(info->name), text(info->description), AudioDirection::input};
}

struct ServerState {
    QString defaultSink;
    QString defaultSource;
    bool answered = false;
};

void onServer(pa_context*, const pa_server_info* info, void* data)
{
    auto* state = static_cast<ServerState*>(data);
    if (!info)
        return;
    state->answered = true;
    state->defaultSink = text(info->default_sink_name);
    state->defaultSource = text(info->default_source_name);
}

void onSuccess(pa_context*, int success, void* data)
{
    *static_cast<bool*>(data) = success != 0;
}

} // namespace

AudioDeviceList& AudioDeviceList::shared()
{
    if (installed)
        return *installed;
    static PulseAudioDeviceList pulse;
    return pulse;
}

void AudioDeviceList::setShared(AudioDeviceList* list)
{
    installed = list;
}

PulseAudioDeviceList::PulseAudioDeviceList(QString server) : server_(std::move(server)) {}

std::optional<QList<AudioDevice>> PulseAudioDeviceList::devices()
{
    PulseCall call(server_);
    if (!call.ready()) {
        LC_LOG_INFO("[AudioDeviceList] no sound server: {}", call.error());
        return std::nullopt;
    }
    ListState state;
    if (!call.finish(pa_context_get_sink_info_list(call.context(), onSink, &state))
        || !call.finish(pa_context_get_source_info_list(call.context(), onSource, &state)) || state.failed) {
        LC_LOG_WARN("[AudioDeviceList] the device list could not be read: {}", call.error());
        return std::nullopt;
    }
    return state.devices;
}

std::optional<QString> PulseAudioDeviceList::defaultDevice(AudioDirection direction)
{
    PulseCall call(server_);
    if (!call.ready())
        return std::nullopt;
    ServerState state;
    if (!call.finish(pa_context_get_server_info(call.context(), onServer, &state)) || !state.answered)
        return std::nullopt;
    const QString name = direction == AudioDirection::output ? state.defaultSink : state.defaultSource;
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool PulseAudioDeviceList::setDefaultDevice(AudioDirection direction, const QString& name)
{
    PulseCall call(server_);
    if (!call.ready())
        return false;
    const QByteArray utf8 = name.toUtf8();
    bool succeeded = false;
    pa_operation* operation = direction == AudioDirection::output
                                  ? pa_context_set_default_sink(call.context(), utf8.constData(), onSuccess, &succeeded)
                                  : pa_context_set_default_source(call.context(), utf8.constData(), onSuccess, &succeeded);
    return call.finish(operation) && succeeded;
}

std::optional<QList<AudioDevice>> FakeAudioDeviceList::devices()
{
    if (!reachable)
        return std::nullopt;
    QList<AudioDevice> ordered;
    for (AudioDirection direction : {AudioDirection::output, AudioDirection::input}) {
        for (const AudioDevice& device : std::as_const(devices_))
            if (device.direction == direction)
                ordered << device;
    }
    return ordered;
}

std::optional<QString> FakeAudioDeviceList::defaultDevice(AudioDirection direction)
{
    if (!reachable)
        return std::nullopt;
    return direction == AudioDirection::output ? defaultOutput : defaultInput;
}

bool FakeAudioDeviceList::setDefaultDevice(AudioDirection direction, const QString& name)
{
    ++setDefaultCalls;
    if (!reachable)
        return false;
    for (const AudioDevice& device : std::as_const(devices_)) {
        if (device.direction == direction && device.name == name) {
            (direction == AudioDirection::output ? defaultOutput : defaultInput) = name;
            return true;
        }
    }
    return false;
}

void FakeAudioDeviceList::add(const QString& name, const QString& description, AudioDirection direction)
{
    quint32& next = nextIndex_[direction == AudioDirection::output ? 0 : 1];
    devices_ << AudioDevice{next++, name, description, direction};
}

void FakeAudioDeviceList::remove(const QString& name)
{
    devices_.removeIf([&name](const AudioDevice& device) { return device.name == name; });
}

} // namespace lc
