// lumacaster2-test-portal: a ScreenCast portal back end for tests. It serves
// org.freedesktop.impl.portal.ScreenCast on the session bus under the name given as its first argument
// and publishes two PipeWire Video/Sources at 30 fps: a monitor of 320x240 (left half pure blue, right
// half pure yellow) and a window of 180x240 (top half pure red, bottom half pure green). Start answers
// with the node of the type asked for, its size, and restore data when the answer may be kept.
//
// It tells what it was asked on stdout, one line each: "session <path>", "select types=1 cursor=2
// persist=1 restore=no" (restore=yes when the front end handed back the data of an earlier answer),
// "start node=<id> persist=<mode>", "closed-by-app <path>". It prints "ready <monitor node id>" once it
// serves.
//
// Options after the bus name: "--virtual" offers virtual monitors (source type 4) too;
// "--cursor-modes=N" offers the cursor modes of the bit set N (default 7: hidden, embedded, metadata).
// Commands on stdin, one a line: "close" ends the newest session as a desktop's "stop sharing" does
// (Session::Closed); "stop" removes the monitor's node as a compositor that stops a stream does (a new
// one takes its place for later sessions); "cancel-next" and "refuse-next" make the next Start answer
// as a user who cancels the dialog (1) or a desktop that refuses (2).

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QVariantMap>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/raw-utils.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <unistd.h>

namespace {

struct PortalStream {
    uint node = 0;
    QVariantMap properties;
};

struct StreamSize {
    int width = 0;
    int height = 0;
};

struct RestoreData {
    QString vendor;
    uint version = 0;
    QDBusVariant data;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalStream& stream)
{
    arg.beginStructure();
    arg << stream.node << stream.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalStream& stream)
{
    arg.beginStructure();
    arg >> stream.node >> stream.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const StreamSize& size)
{
    arg.beginStructure();
    arg << size.width << size.height;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, StreamSize& size)
{
    arg.beginStructure();
    arg >> size.width >> size.height;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const RestoreData& data)
{
    arg.beginStructure();
    arg << data.vendor << data.version << data.data;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, RestoreData& data)
{
    arg.beginStructure();
    arg >> data.vendor >> data.version >> data.data;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(PortalStream)
Q_DECLARE_METATYPE(QList<PortalStream>)
Q_DECLARE_METATYPE(RestoreData)
Q_DECLARE_METATYPE(StreamSize)

namespace {

// One shared PipeWire loop for both pattern sources.
struct PipeWire {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;

    bool start()
    {
        pw_init(nullptr, nullptr);
        loop = pw_thread_loop_new("test-pattern", nullptr);
        pw_thread_loop_start(loop);
        pw_thread_loop_lock(loop);
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        core = pw_context_connect(context, nullptr, 0);
        pw_thread_loop_unlock(loop);
        return core != nullptr;
    }
};

// A pattern source: a driver stream that paints a frame of two halves on every timer tick, split
// across (left and right) or along (top and bottom) its longer side.
struct PatternSource {
    PipeWire* pipewire = nullptr;
    const char* name = "";
    int width = 0;
    int height = 0;
    uint8_t first[3] {};  // B, G, R of the left or top half
    uint8_t second[3] {}; // of the other half
    pw_stream* stream = nullptr;
    spa_hook listener {};
    spa_source* timer = nullptr;
    std::atomic<uint32_t> nodeId{SPA_ID_INVALID};

    int stride() const { return width * 4; }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<PatternSource*>(data);
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            self->nodeId = pw_stream_get_node_id(self->stream);
        pw_thread_loop_signal(self->pipewire->loop, false);
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<PatternSource*>(data);
        if (!param || id != SPA_PARAM_Format)
            return;
        uint8_t storage[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(self->stride() * self->height),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(self->stride())));
        pw_stream_update_params(self->stream, params, 1);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<PatternSource*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
        if (!buffer)
            return;
        spa_data& plane = buffer->buffer->datas[0];
        const int stride = self->stride();
        if (plane.data && plane.maxsize >= static_cast<uint32_t>(stride * self->height)) {
            auto* pixels = static_cast<uint8_t*>(plane.data);
            const bool across = self->width >= self->height;
            for (int y = 0; y < self->height; ++y)
                for (int x = 0; x < self->width; ++x) {
                    uint8_t* p = pixels + y * stride + x * 4;
                    const bool firstHalf = across ? x < self->width / 2 : y < self->height / 2;
                    const uint8_t* colour = firstHalf ? self->first : self->second;
                    p[0] = colour[0];
                    p[1] = colour[1];
                    p[2] = colour[2];
                    p[3] = 255;
                }
            plane.chunk->offset = 0;
            plane.chunk->stride = stride;
            plane.chunk->size = stride * self->height;
        }
        pw_stream_queue_buffer(self->stream, buffer);
    }

    static void onTimer(void* data, uint64_t)
    {
        auto* self = static_cast<PatternSource*>(data);
        if (self->stream)
            pw_stream_trigger_process(self->stream);
    }

    // With the loop locked.
    void connect()
    {
        static pw_stream_events events = [] {
            pw_stream_events e {};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PatternSource::onStateChanged;
            e.param_changed = &PatternSource::onParamChanged;
            e.process = &PatternSource::onProcess;
            return e;
        }();
        nodeId = SPA_ID_INVALID;
        stream = pw_stream_new(pipewire->core, name,
                               pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                 PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_NODE_NAME, name, nullptr));
        pw_stream_add_listener(stream, &listener, &events, this);
        uint8_t storage[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        spa_video_info_raw info {};
        info.format = SPA_VIDEO_FORMAT_BGRx;
        info.size = SPA_RECTANGLE(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        info.framerate = SPA_FRACTION(30, 1);
        const spa_pod* params[1] = {spa_format_video_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        while (nodeId == SPA_ID_INVALID)
            pw_thread_loop_wait(pipewire->loop);
    }

    void start()
    {
        pw_thread_loop_lock(pipewire->loop);
        timer = pw_loop_add_timer(pw_thread_loop_get_loop(pipewire->loop), &PatternSource::onTimer, this);
        timespec first {0, 1};
        timespec interval {0, 1'000'000'000 / 30};
        pw_loop_update_timer(pw_thread_loop_get_loop(pipewire->loop), timer, &first, &interval, false);
        connect();
        pw_thread_loop_unlock(pipewire->loop);
    }

    // The node goes, as when a compositor stops a stream; a new one takes its place.
    void replace()
    {
        pw_thread_loop_lock(pipewire->loop);
        spa_hook_remove(&listener);
        pw_stream_destroy(stream);
        stream = nullptr;
        connect();
        pw_thread_loop_unlock(pipewire->loop);
    }
};

// The back end's side of one portal session: the front end calls Close when the program closes it;
// the signal Closed (sent by the back end) is the desktop ending it.
class SessionObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version)
public:
    explicit SessionObject(QString path) : path_(std::move(path)) {}
    uint version() const { return 1; }
    const QString& path() const { return path_; }

public slots:
    void Close()
    {
        std::printf("closed-by-app %s\n", qPrintable(path_));
        std::fflush(stdout);
        QDBusConnection::sessionBus().unregisterObject(path_);
        deleteLater();
    }

private:
    QString path_;
};

class ScreenCastBackend : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.ScreenCast")
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
    Q_PROPERTY(uint version READ version)
public:
    ScreenCastBackend(PatternSource& monitor, PatternSource& window, bool offersVirtual, uint cursorModes)
        : monitor_(monitor), window_(window), offersVirtual_(offersVirtual), cursorModes_(cursorModes)
    {
    }
    uint availableSourceTypes() const { return 1 | 2 | (offersVirtual_ ? 4 : 0); }
    uint availableCursorModes() const { return cursorModes_; }
    uint version() const { return 4; }

    // A command from stdin.
    void command(const QByteArray& line)
    {
        if (line == "close" && session_) {
            std::printf("closing %s\n", qPrintable(session_->path()));
            std::fflush(stdout);
            // Sent as a message of its own: a relayed signal of an object unregistered at once may never leave.
            QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
                session_->path(), QStringLiteral("org.freedesktop.impl.portal.Session"), QStringLiteral("Closed")));
            QDBusConnection::sessionBus().unregisterObject(session_->path());
            session_->deleteLater();
        } else if (line == "stop") {
            monitor_.replace();
            std::printf("stopped, now node=%u\n", monitor_.nodeId.load());
            std::fflush(stdout);
        } else if (line == "cancel-next") {
            nextAnswer_ = 1;
        } else if (line == "refuse-next") {
            nextAnswer_ = 2;
        }
    }

public slots:
    uint CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&, const QVariantMap&,
                       QVariantMap& results)
    {
        std::printf("session %s\n", qPrintable(session.path()));
        std::fflush(stdout);
        auto* object = new SessionObject(session.path());
        QDBusConnection::sessionBus().registerObject(session.path(), object,
                                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        session_ = object;
        results.insert(QStringLiteral("session_id"), session.path());
        return 0;
    }
    uint SelectSources(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QVariantMap& options,
                       QVariantMap&)
    {
        selectedTypes_ = options.value(QStringLiteral("types")).toUInt();
        persistMode_ = options.value(QStringLiteral("persist_mode")).toUInt();
        std::printf("select types=%u cursor=%u persist=%u restore=%s\n", selectedTypes_,
                    options.value(QStringLiteral("cursor_mode")).toUInt(), persistMode_,
                    options.contains(QStringLiteral("restore_data")) ? "yes" : "no");
        std::fflush(stdout);
        return 0;
    }
    uint Start(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QString&, const QVariantMap&,
               QVariantMap& results)
    {
        if (const uint answer = std::exchange(nextAnswer_, 0u)) {
            std::printf("start answered %u\n", answer);
            std::fflush(stdout);
            return answer;
        }
        const bool window = selectedTypes_ == 2;
        const PatternSource& shared = window ? window_ : monitor_;
        PortalStream stream;
        stream.node = shared.nodeId;
        stream.properties.insert(QStringLiteral("source_type"), selectedTypes_ == 4 ? 4u : window ? 2u : 1u);
        stream.properties.insert(QStringLiteral("size"), QVariant::fromValue(StreamSize{shared.width, shared.height}));
        results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<PortalStream>{stream}));
        if (persistMode_ > 0) {
            results.insert(QStringLiteral("persist_mode"), persistMode_);
            RestoreData restore{QStringLiteral("lctest"), 1, QDBusVariant(window ? QStringLiteral("window-0")
                                                                                 : QStringLiteral("monitor-0"))};
            results.insert(QStringLiteral("restore_data"), QVariant::fromValue(restore));
        }
        std::printf("start node=%u persist=%u\n", stream.node, persistMode_);
        std::fflush(stdout);
        return 0;
    }

private:
    PatternSource& monitor_;
    PatternSource& window_;
    bool offersVirtual_;
    uint cursorModes_;
    uint selectedTypes_ = 1;
    uint persistMode_ = 0;
    uint nextAnswer_ = 0;
    QPointer<SessionObject> session_;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumacaster2-test-portal <bus name> [--virtual] [--cursor-modes=N]\n");
        return 2;
    }
    bool offersVirtual = false;
    uint cursorModes = 1 | 2 | 4;
    for (int i = 2; i < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option == "--virtual")
            offersVirtual = true;
        else if (option.startsWith("--cursor-modes="))
            cursorModes = option.mid(15).toUInt();
    }
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    qDBusRegisterMetaType<RestoreData>();
    qDBusRegisterMetaType<StreamSize>();
    PipeWire pipewire;
    if (!pipewire.start()) {
        std::fprintf(stderr, "no PipeWire\n");
        return 1;
    }
    PatternSource monitor{&pipewire, "lc_test_pattern", 320, 240, {255, 0, 0}, {0, 255, 255}};
    PatternSource window{&pipewire, "lc_test_window", 180, 240, {0, 0, 255}, {0, 255, 0}};
    monitor.start();
    window.start();
    ScreenCastBackend backend(monitor, window, offersVirtual, cursorModes);
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &backend,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QString::fromUtf8(argv[1]))) {
        std::fprintf(stderr, "cannot serve on the session bus\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            backend.command(pending.left(end).trimmed());
    });
    std::printf("ready %u\n", monitor.nodeId.load());
    std::fflush(stdout);
    return app.exec();
}

#include "main.moc"
