#include "audio-driver/host/PipeWireDevices.h"

#include "audio-driver/host/HostLog.h"

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <tuple>
#include <cstring>

namespace lc::audiohost {

namespace {

// Both nodes in one group, so that one graph driver schedules them on one clock.
constexpr const char* kNodeGroup = "lumacaster2-loopback";
constexpr int kReconnectMs = 250;
// How long the two nodes may differ, one streaming and the other paused, before the one behind is started
// again: the graph starts and pauses them within a few milliseconds of each other. After a restart the
// check waits longer, so that a graph that cannot start the node is not asked twice a second.
constexpr int kTogetherMs = 500;
constexpr int kTogetherAgainMs = 2000;

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    return events;
}();

pw_core_events makeCoreEvents(void (*error)(void*, uint32_t, int, int, const char*))
{
    pw_core_events events = coreEvents;
    events.error = error;
    return events;
}

const char* stateName(pw_stream_state state)
{
    return pw_stream_state_as_string(state);
}

} // namespace

PipeWireDevices::PipeWireDevices(LoopbackEngine& engine, DriverModule& speakers, DriverModule& microphone)
    : engine_(engine)
    , speakersDriver_(speakers)
    , microphoneDriver_(microphone)
{
    for (auto [node, driver, name, isSink] : {std::tuple{&speakers_, &speakers, kSpeakersNodeName, true},
                                               std::tuple{&microphone_, &microphone, kMicrophoneNodeName, false}}) {
        node->owner = this;
        node->driver = driver;
        node->nodeName = name;
        node->isSink = isSink;
    }
    loop_ = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(loop_);
    stopEvent_ = pw_loop_add_event(loop, onStopRequested, this);
    reconnectTimer_ = pw_loop_add_timer(loop, onReconnectTimer, this);
    togetherTimer_ = pw_loop_add_timer(loop, onTogetherCheck, this);
    soundEvent_ = pw_loop_add_event(loop, onSoundChanged, this);
    changeEvent_ = pw_loop_add_event(loop, onChangeRequested, this);
    engine_.setSoundChanged([this] { pw_loop_signal_event(pw_main_loop_get_loop(loop_), soundEvent_); });
    for (DriverModule* driver : {&speakersDriver_, &microphoneDriver_})
        driver->setChangeRequested([this] { pw_loop_signal_event(pw_main_loop_get_loop(loop_), changeEvent_); });
}

PipeWireDevices::~PipeWireDevices()
{
    for (DriverModule* driver : {&speakersDriver_, &microphoneDriver_})
        driver->setChangeRequested(nullptr);
    disconnect();
    engine_.setSoundChanged(nullptr);
    pw_main_loop_destroy(loop_);
}

int PipeWireDevices::run()
{
    if (!connect())
        scheduleReconnect();
    pw_main_loop_run(loop_);
    disconnect();
    // Changes the drivers asked for and nobody performed: their blocks go back to the drivers.
    speakersDriver_.abortPendingChanges();
    microphoneDriver_.abortPendingChanges();
    LC_HOST_INFO("[AudioHost] stopped");
    return 0;
}

bool PipeWireDevices::connect()
{
    context_ = pw_context_new(pw_main_loop_get_loop(loop_), nullptr, 0);
    if (!context_)
        return false;
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) {
        pw_context_destroy(context_);
        context_ = nullptr;
        return false;
    }
    static const pw_core_events events = makeCoreEvents(onCoreError);
    pw_core_add_listener(core_, &coreListener_, &events, this);
    lostConnection_ = false;
    if (!engine_.start()) {
        disconnect();
        return false;
    }
    LC_HOST_INFO("[AudioHost] connected to PipeWire");
    // The microphone first: the speakers trigger it from their first cycle on.
    if (!createNode(microphone_) || !createNode(speakers_)) {
        disconnect();
        return false;
    }
    return true;
}

void PipeWireDevices::disconnect()
{
    for (Node* node : {&speakers_, &microphone_}) {
        if (node->stream) {
            spa_hook_remove(&node->listener);
            pw_stream_destroy(node->stream); // no process callback runs after this
            node->stream = nullptr;
        }
        node->position = nullptr;
        node->announced = false;
        node->streaming = false;
    }
    engine_.stop();
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    if (context_) {
        pw_context_destroy(context_);
        context_ = nullptr;
    }
}

void PipeWireDevices::scheduleReconnect()
{
    timespec value{0, kReconnectMs * 1000000L};
    pw_loop_update_timer(pw_main_loop_get_loop(loop_), reconnectTimer_, &value, nullptr, false);
}

bool PipeWireDevices::createNode(Node& node)
{
    const std::string description = node.driver->name();
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio",
        PW_KEY_MEDIA_CLASS, node.isSink ? "Audio/Sink" : "Audio/Source",
        PW_KEY_NODE_NAME, node.nodeName,
        PW_KEY_NODE_DESCRIPTION, description.c_str(),
        PW_KEY_NODE_GROUP, kNodeGroup,
        PW_KEY_NODE_VIRTUAL, "true",
        nullptr);
    node.stream = pw_stream_new(core_, node.nodeName, props);
    if (!node.stream) {
        LC_HOST_ERROR("[AudioHost] {}: cannot make node {}", description, node.nodeName);
        return false;
    }
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStateChanged;
        e.process = onProcess;
        e.io_changed = onIoChanged;
        return e;
    }();
    pw_stream_add_listener(node.stream, &node.listener, &events, &node);

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = 48000;
    info.channels = engine_.channels();
    if (info.channels == 2) {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    }
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // The microphone runs when the speakers have run in the same graph cycle (they trigger it), so that
    // what is played comes out of the microphone in that cycle, as a wire would give it.
    auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (!node.isSink)
        flags = static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_TRIGGER);
    const int result = pw_stream_connect(node.stream, node.isSink ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
                                         PW_ID_ANY, flags, params, 1);
    if (result < 0) {
        LC_HOST_ERROR("[AudioHost] {}: cannot connect node {}: {}", description, node.nodeName, strerror(-result));
        return false;
    }
    return true;
}

void PipeWireDevices::onCoreError(void* data, uint32_t id, int, int res, const char* message)
{
    auto* self = static_cast<PipeWireDevices*>(data);
    if (id != PW_ID_CORE || res != -EPIPE) {
        LC_HOST_WARN("[AudioHost] PipeWire error on object {}: {}", id, message ? message : "");
        return;
    }
    if (self->lostConnection_)
        return;
    self->lostConnection_ = true;
    LC_HOST_WARN("[AudioHost] lost the connection to PipeWire; connecting again");
    // Not from inside the core's own callback: the timer tears down and reconnects.
    self->scheduleReconnect();
}

void PipeWireDevices::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* node = static_cast<Node*>(data);
    const std::string description = node->driver->name();
    node->streaming = state == PW_STREAM_STATE_STREAMING;
    node->owner->scheduleTogetherCheck(kTogetherMs);
    switch (state) {
    case PW_STREAM_STATE_PAUSED:
        if (!node->announced) {
            node->announced = true;
            LC_HOST_INFO("[AudioHost] {}: node {} ready (id {})", description, node->nodeName,
                         pw_stream_get_node_id(node->stream));
        } else {
            LC_HOST_INFO("[AudioHost] {}: paused", description);
        }
        break;
    case PW_STREAM_STATE_STREAMING:
        LC_HOST_INFO("[AudioHost] {}: streaming", description);
        break;
    case PW_STREAM_STATE_ERROR:
        LC_HOST_WARN("[AudioHost] {}: node error: {}", description, error ? error : "");
        if (!node->owner->lostConnection_) {
            node->owner->lostConnection_ = true;
            node->owner->scheduleReconnect();
        }
        break;
    default:
        LC_HOST_INFO("[AudioHost] {}: {}", description, stateName(state));
        break;
    }
}

void PipeWireDevices::onProcess(void* data)
{
    auto* node = static_cast<Node*>(data);
    process(*node);
    if (node->isSink && node->owner->microphone_.stream)
        pw_stream_trigger_process(node->owner->microphone_.stream);
}

void PipeWireDevices::process(Node& node)
{
    pw_stream* stream = node.stream;
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
    if (!buffer)
        return;
    // The graph's position and quantum count frames of its own clock, which need not run at the nodes'
    // rate: the engine scales them.
    LoopbackEngine::GraphCycle cycle;
    if (const spa_io_position* position = node.position.load(std::memory_order_acquire)) {
        cycle.position = position->clock.position;
        cycle.quantum = uint32_t(position->clock.duration);
        if (position->clock.rate.num == 1)
            cycle.rate = position->clock.rate.denom;
    } else {
        pw_time time{};
        pw_stream_get_time_n(stream, &time, sizeof time);
        cycle.position = time.ticks;
        if (time.rate.num == 1)
            cycle.rate = time.rate.denom;
    }
    spa_data& d = buffer->buffer->datas[0];
    const uint32_t stride = uint32_t(sizeof(float)) * node.owner->engine_.channels();
    if (d.data) {
        if (node.isSink) {
            const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
            const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
            node.owner->engine_.played(reinterpret_cast<const float*>(static_cast<uint8_t*>(d.data) + offset),
                                        size / stride, cycle);
        } else {
            uint32_t frames = d.maxsize / stride;
            if (buffer->requested)
                frames = std::min<uint32_t>(frames, uint32_t(buffer->requested));
            node.owner->engine_.record(static_cast<float*>(d.data), frames, cycle);
            d.chunk->offset = 0;
            d.chunk->stride = int32_t(stride);
            d.chunk->size = frames * stride;
        }
    }
    pw_stream_queue_buffer(stream, buffer);
}

void PipeWireDevices::onIoChanged(void* data, uint32_t id, void* area, uint32_t size)
{
    if (id != SPA_IO_Position)
        return;
    auto* node = static_cast<Node*>(data);
    node->position.store(area && size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area) : nullptr,
                         std::memory_order_release);
}

void PipeWireDevices::onReconnectTimer(void* data, uint64_t)
{
    auto* self = static_cast<PipeWireDevices*>(data);
    if (self->core_ && !self->lostConnection_)
        return;
    self->disconnect();
    if (!self->connect())
        self->scheduleReconnect();
}

void PipeWireDevices::scheduleTogetherCheck(int delayMs)
{
    timespec value{delayMs / 1000, (delayMs % 1000) * 1000000L};
    pw_loop_update_timer(pw_main_loop_get_loop(loop_), togetherTimer_, &value, nullptr, false);
}

void PipeWireDevices::onTogetherCheck(void* data, uint64_t)
{
    auto* self = static_cast<PipeWireDevices*>(data);
    Node& speakers = self->speakers_;
    Node& microphone = self->microphone_;
    if (!speakers.announced || !microphone.announced || speakers.streaming == microphone.streaming)
        return;
    Node& behind = speakers.streaming ? microphone : speakers;
    const Node& ahead = speakers.streaming ? speakers : microphone;
    LC_HOST_WARN("[AudioHost] {}: paused while {} streams; starting it again", behind.driver->name(), ahead.driver->name());
    pw_stream_set_active(behind.stream, false);
    pw_stream_set_active(behind.stream, true);
    self->scheduleTogetherCheck(kTogetherAgainMs);
}

void PipeWireDevices::requestStop()
{
    pw_loop_signal_event(pw_main_loop_get_loop(loop_), stopEvent_);
}

void PipeWireDevices::onStopRequested(void* data, uint64_t)
{
    pw_main_loop_quit(static_cast<PipeWireDevices*>(data)->loop_);
}

void PipeWireDevices::onSoundChanged(void* data, uint64_t)
{
    auto* self = static_cast<PipeWireDevices*>(data);
    LC_HOST_INFO("[AudioHost] {}: {}", self->microphoneDriver_.name(),
                 self->engine_.microphoneHasSound() ? "sound" : "silence");
}

void PipeWireDevices::onChangeRequested(void* data, uint64_t)
{
    static_cast<PipeWireDevices*>(data)->performChanges();
}

void PipeWireDevices::performChanges()
{
    // The drivers change format between IO cycles: on the data thread while the nodes exist.
    auto perform = [](spa_loop*, bool, uint32_t, const void*, size_t, void* user) -> int {
        auto* self = static_cast<PipeWireDevices*>(user);
        return self->speakersDriver_.performPendingChanges() + self->microphoneDriver_.performPendingChanges();
    };
    int performed = 0;
    if (context_)
        performed = pw_loop_invoke(pw_data_loop_get_loop(pw_context_get_data_loop(context_)), perform, 0, nullptr, 0,
                                   true, this);
    else
        performed = perform(nullptr, false, 0, nullptr, 0, this);
    if (performed > 0)
        LC_HOST_INFO("[AudioHost] the drivers changed their stream format");
}

} // namespace lc::audiohost
