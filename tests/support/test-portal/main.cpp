// lumacaster2-test-portal: a ScreenCast portal back end for tests. It serves
// org.freedesktop.impl.portal.ScreenCast on the session bus under the name given as its argument and
// publishes a PipeWire Video/Source of 320x240 BGRx at 30 fps: the left half pure blue, the right
// half pure yellow. Start answers with that node and with restore data; SelectSources reports on
// stdout the source types asked for and whether it was given restore data back. With "--virtual"
// after the bus name it offers virtual monitors (source type 4) too. Prints "ready <node id>" once it
// serves.

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/raw-utils.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kStride = kWidth * 4;

struct PortalStream {
    uint node = 0;
    QVariantMap properties;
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

namespace {

// The pattern source: a driver stream that paints a frame on every timer tick.
struct PatternSource {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener {};
    spa_source* timer = nullptr;
    std::atomic<uint32_t> nodeId{SPA_ID_INVALID};

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<PatternSource*>(data);
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            self->nodeId = pw_stream_get_node_id(self->stream);
        pw_thread_loop_signal(self->loop, false);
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
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(kStride * kHeight),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kStride)));
        pw_stream_update_params(self->stream, params, 1);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<PatternSource*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
        if (!buffer)
            return;
        spa_data& plane = buffer->buffer->datas[0];
        if (plane.data && plane.maxsize >= static_cast<uint32_t>(kStride * kHeight)) {
            auto* pixels = static_cast<uint8_t*>(plane.data);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    uint8_t* p = pixels + y * kStride + x * 4;
                    const bool left = x < kWidth / 2;
                    p[0] = left ? 255 : 0;   // B
                    p[1] = left ? 0 : 255;   // G
                    p[2] = left ? 0 : 255;   // R
                    p[3] = 255;
                }
            plane.chunk->offset = 0;
            plane.chunk->stride = kStride;
            plane.chunk->size = kStride * kHeight;
        }
        pw_stream_queue_buffer(self->stream, buffer);
    }

    static void onTimer(void* data, uint64_t)
    {
        auto* self = static_cast<PatternSource*>(data);
        pw_stream_trigger_process(self->stream);
    }

    bool start()
    {
        pw_init(nullptr, nullptr);
        loop = pw_thread_loop_new("test-pattern", nullptr);
        pw_thread_loop_lock(loop);
        pw_thread_loop_start(loop);
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        core = pw_context_connect(context, nullptr, 0);
        if (!core) {
            pw_thread_loop_unlock(loop);
            return false;
        }
        static pw_stream_events events = [] {
            pw_stream_events e {};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PatternSource::onStateChanged;
            e.param_changed = &PatternSource::onParamChanged;
            e.process = &PatternSource::onProcess;
            return e;
        }();
        stream = pw_stream_new(core, "lc-test-pattern",
                               pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                 PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_NODE_NAME, "lc_test_pattern",
                                                 nullptr));
        pw_stream_add_listener(stream, &listener, &events, this);
        uint8_t storage[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        spa_video_info_raw info {};
        info.format = SPA_VIDEO_FORMAT_BGRx;
        info.size = SPA_RECTANGLE(kWidth, kHeight);
        info.framerate = SPA_FRACTION(30, 1);
        const spa_pod* params[1] = {spa_format_video_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        timer = pw_loop_add_timer(pw_thread_loop_get_loop(loop), &PatternSource::onTimer, this);
        timespec first {0, 1};
        timespec interval {0, 1'000'000'000 / 30};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop), timer, &first, &interval, false);
        while (nodeId == SPA_ID_INVALID)
            pw_thread_loop_wait(loop);
        pw_thread_loop_unlock(loop);
        return true;
    }
};

class ScreenCastBackend : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.ScreenCast")
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
    Q_PROPERTY(uint version READ version)
public:
    ScreenCastBackend(uint node, bool offersVirtual) : node_(node), offersVirtual_(offersVirtual) {}
    uint availableSourceTypes() const { return 1 | 2 | (offersVirtual_ ? 4 : 0); }
    uint availableCursorModes() const { return 1 | 2 | 4; }
    uint version() const { return 4; }

public slots:
    uint CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&, const QVariantMap&,
                       QVariantMap& results)
    {
        std::printf("session %s\n", qPrintable(session.path()));
        std::fflush(stdout);
        results.insert(QStringLiteral("session_id"), session.path());
        return 0;
    }
    uint SelectSources(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QVariantMap& options,
                       QVariantMap&)
    {
        selectedTypes_ = options.value(QStringLiteral("types")).toUInt();
        std::printf("select types=%u restore=%s\n", selectedTypes_,
                    options.contains(QStringLiteral("restore_data")) ? "yes" : "no");
        std::fflush(stdout);
        return 0;
    }
    uint Start(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QString&, const QVariantMap&,
               QVariantMap& results)
    {
        PortalStream stream;
        stream.node = node_;
        stream.properties.insert(QStringLiteral("source_type"), selectedTypes_ == 4 ? 4u : 1u);
        results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<PortalStream>{stream}));
        results.insert(QStringLiteral("persist_mode"), 2u);
        RestoreData restore{QStringLiteral("lctest"), 1, QDBusVariant(QStringLiteral("monitor-0"))};
        results.insert(QStringLiteral("restore_data"), QVariant::fromValue(restore));
        std::printf("start node=%u\n", node_);
        std::fflush(stdout);
        return 0;
    }

private:
    uint node_;
    bool offersVirtual_;
    uint selectedTypes_ = 1;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumacaster2-test-portal <bus name>\n");
        return 2;
    }
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    qDBusRegisterMetaType<RestoreData>();
    PatternSource pattern;
    if (!pattern.start()) {
        std::fprintf(stderr, "no PipeWire\n");
        return 1;
    }
    ScreenCastBackend backend(pattern.nodeId, argc > 2 && QByteArray(argv[2]) == "--virtual");
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &backend,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QString::fromUtf8(argv[1]))) {
        std::fprintf(stderr, "cannot serve on the session bus\n");
        return 1;
    }
    std::printf("ready %u\n", pattern.nodeId.load());
    std::fflush(stdout);
    return app.exec();
}

#include "main.moc"
