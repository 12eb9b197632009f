#include "platform/webrtc/GstStageTrace.h"

#include "platform/foundation/Log.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <optional>
#include <ctime>
#include <string>

namespace lc {
namespace {

// Frames whose marks never completed (dropped on the way) are forgotten beyond this many.
constexpr size_t kOpenFrames = 64;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

using TraceRef = std::shared_ptr<GstStageTrace>;

void releaseTrace(gpointer data)
{
    delete static_cast<TraceRef*>(data);
}

GstStageTrace& traceOf(gpointer data)
{
    return **static_cast<TraceRef*>(data);
}

void addProbe(GstPad* pad, GstPadProbeType type, GstPadProbeCallback callback, const TraceRef& trace)
{
    if (pad)
        gst_pad_add_probe(pad, type, callback, new TraceRef(trace), &releaseTrace);
}

void addProbe(GstElement* element, const char* padName, GstPadProbeType type, GstPadProbeCallback callback,
              const TraceRef& trace)
{
    if (!element)
        return;
    GstPad* pad = gst_element_get_static_pad(element, padName);
    addProbe(pad, type, callback, trace);
    if (pad)
        gst_object_unref(pad);
}

// The element of `bin` whose class names `kind` ("Payloader", "Depayloader", "Decoder"); a new reference.
GstElement* elementOfKind(GstElement* bin, const char* kind)
{
    GstElement* found = nullptr;
    GstIterator* elements = gst_bin_iterate_elements(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        const char* klass = gst_element_class_get_metadata(GST_ELEMENT_GET_CLASS(element), GST_ELEMENT_METADATA_KLASS);
        if (klass && QByteArray(klass).split('/').contains(QByteArray(kind)))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return found;
}

// The marker bit of an RTP packet: the last packet of a video frame.
bool rtpMarker(GstBuffer* buffer)
{
    guint8 second = 0;
    return gst_buffer_extract(buffer, 1, &second, 1) == 1 && (second & 0x80) != 0;
}

std::optional<quint32> rtpTime(GstBuffer* buffer)
{
    guint8 bytes[4];
    if (gst_buffer_extract(buffer, 4, bytes, 4) != 4)
        return std::nullopt;
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
}

// Each packet of a probe that sees single buffers and buffer lists.
template <void (*perPacket)(GstStageTrace&, GstBuffer*)>
GstPadProbeReturn eachPacket(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstStageTrace& trace = traceOf(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; list && i < gst_buffer_list_length(list); ++i)
            perPacket(trace, gst_buffer_list_get(list, i));
    } else if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
        perPacket(trace, buffer);
    }
    return GST_PAD_PROBE_OK;
}

// Send marks: 0 captured, 1 handed over, 2 out of appsrc, 3 encoded, 4 last packet.
GstPadProbeReturn sendDequeued(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        GstStageTrace& trace = traceOf(data);
        const quint64 key = GST_BUFFER_PTS(buffer);
        trace.rekey(GstStageTrace::handOverKey(buffer), key);
        trace.mark(key, 2, GstStageTrace::nowNs());
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn sendIntoEncoder(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstStageTrace& trace = traceOf(data);
    std::lock_guard lock(trace.shiftMutex);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && !trace.encoderShift) {
        trace.encoderInputs.push_back(GST_BUFFER_PTS(buffer));
        while (trace.encoderInputs.size() > kOpenFrames)
            trace.encoderInputs.pop_front();
    }
    return GST_PAD_PROBE_OK;
}

// The key of an encoded frame with output time stamp `pts`; none before the shift is known.
std::optional<quint64> encodedKey(GstStageTrace& trace, GstClockTime pts, bool learn)
{
    std::lock_guard lock(trace.shiftMutex);
    if (!trace.encoderShift && learn && !trace.encoderInputs.empty()) {
        trace.encoderShift = static_cast<qint64>(pts) - static_cast<qint64>(trace.encoderInputs.front());
        trace.encoderInputs.clear();
    }
    if (!trace.encoderShift)
        return std::nullopt;
    return static_cast<quint64>(static_cast<qint64>(pts) - *trace.encoderShift);
}

GstPadProbeReturn sendEncoded(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstStageTrace& trace = traceOf(data);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer))
        if (const auto key = encodedKey(trace, GST_BUFFER_PTS(buffer), true))
            trace.mark(*key, 3, GstStageTrace::nowNs());
    return GST_PAD_PROBE_OK;
}

void sendPacket(GstStageTrace& trace, GstBuffer* buffer)
{
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || !rtpMarker(buffer))
        return;
    if (const auto key = encodedKey(trace, GST_BUFFER_PTS(buffer), false)) {
        trace.mark(*key, 4, GstStageTrace::nowNs());
        trace.complete(*key);
    }
}


// Receive marks: 0 first packet, 1 access unit out of the depayloader, 2 decoded. The access units
// leave in the order their first packets came.
void receivePacket(GstStageTrace& trace, GstBuffer* buffer)
{
    const std::optional<quint32> time = rtpTime(buffer);
    if (!time)
        return;
    std::lock_guard lock(trace.arrivalsMutex);
    if (trace.sawPacket && *time == trace.lastRtpTime)
        return;
    trace.sawPacket = true;
    trace.lastRtpTime = *time;
    trace.arrivals.push_back(GstStageTrace::nowNs());
    while (trace.arrivals.size() > kOpenFrames)
        trace.arrivals.pop_front();
}

GstPadProbeReturn receiveDepayloaded(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    GstStageTrace& trace = traceOf(data);
    const qint64 now = GstStageTrace::nowNs();
    qint64 first = now;
    {
        std::lock_guard lock(trace.arrivalsMutex);
        // The access unit leaves on its last packet, on the thread that brought it in: the newest
        // first packet is its own.
        if (!trace.arrivals.empty()) {
            first = trace.arrivals.back();
            trace.arrivals.clear();
        }
    }
    trace.mark(GST_BUFFER_PTS(buffer), 0, first);
    trace.mark(GST_BUFFER_PTS(buffer), 1, now);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn receiveDecoded(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        GstStageTrace& trace = traceOf(data);
        trace.mark(GST_BUFFER_PTS(buffer), 2, GstStageTrace::nowNs());
        trace.complete(GST_BUFFER_PTS(buffer));
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

bool GstStageTrace::enabled()
{
    static const bool on = [] {
        const QByteArray value = qgetenv("LC_CAST_LATENCY_TRACE").trimmed();
        return !value.isEmpty() && value != "0";
    }();
    return on;
}

quint64 GstStageTrace::handOverKey(GstBuffer* buffer)
{
    // Above every time stamp: user-space addresses leave the top bit clear.
    const GstMemory* memory = gst_buffer_n_memory(buffer) > 0 ? gst_buffer_peek_memory(buffer, 0) : nullptr;
    return static_cast<quint64>(reinterpret_cast<quintptr>(memory)) | (quint64(1) << 63);
}

qint64 GstStageTrace::nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

GstStageTrace::GstStageTrace(QString name, std::vector<const char*> stages)
    : name_(std::move(name)), stages_(std::move(stages)), spansMs_(stages_.size() + 1)
{
}

void GstStageTrace::mark(quint64 key, size_t index, qint64 ns)
{
    std::lock_guard lock(mutex_);
    auto& marks = frames_[key];
    if (marks.empty())
        marks.assign(stages_.size() + 1, -1);
    if (index < marks.size() && marks[index] < 0)
        marks[index] = ns;
    while (frames_.size() > kOpenFrames)
        frames_.erase(frames_.begin());
}

void GstStageTrace::rekey(quint64 from, quint64 to)
{
    std::lock_guard lock(mutex_);
    auto found = frames_.find(from);
    if (found == frames_.end())
        return;
    auto marks = std::move(found->second);
    frames_.erase(found);
    frames_[to] = std::move(marks);
}

void GstStageTrace::complete(quint64 key)
{
    std::lock_guard lock(mutex_);
    auto found = frames_.find(key);
    if (found == frames_.end())
        return;
    const std::vector<qint64> marks = std::move(found->second);
    frames_.erase(found);
    if (std::any_of(marks.begin(), marks.end(), [](qint64 ns) { return ns < 0; }))
        return;
    for (size_t i = 0; i + 1 < marks.size(); ++i)
        spansMs_[i].push_back(static_cast<double>(marks[i + 1] - marks[i]) / 1e6);
    spansMs_.back().push_back(static_cast<double>(marks.back() - marks.front()) / 1e6);
    if (++counted_ >= kFramesPerReport)
        reportLocked();
}

void GstStageTrace::reportLocked()
{
    std::string line;
    for (size_t i = 0; i < spansMs_.size(); ++i) {
        const char* stage = i < stages_.size() ? stages_[i] : "total";
        line += fmt::format("{}{} {:.2f}/{:.2f}", line.empty() ? "" : ", ", stage, percentile(spansMs_[i], 0.5),
                            percentile(spansMs_[i], 0.95));
        spansMs_[i].clear();
    }
    LC_LOG_INFO("[GstStageTrace] {} ms median/p95 over {} frames: {}", name_, counted_, line);
    counted_ = 0;
}

void GstStageTrace::traceSending(const std::shared_ptr<GstStageTrace>& trace, GstElement* branch, GstElement* appsrc,
                                 GstElement* encoder)
{
    constexpr auto packets = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
    addProbe(appsrc, "src", GST_PAD_PROBE_TYPE_BUFFER, &sendDequeued, trace);
    addProbe(encoder, "sink", GST_PAD_PROBE_TYPE_BUFFER, &sendIntoEncoder, trace);
    addProbe(encoder, "src", GST_PAD_PROBE_TYPE_BUFFER, &sendEncoded, trace);
    GstElement* payloader = elementOfKind(branch, "Payloader");
    addProbe(payloader, "src", packets, &eachPacket<&sendPacket>, trace);
    if (payloader)
        gst_object_unref(payloader);
}

void GstStageTrace::traceReceiving(const std::shared_ptr<GstStageTrace>& trace, GstElement* bin)
{
    constexpr auto packets = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
    addProbe(bin, "sink", packets, &eachPacket<&receivePacket>, trace);
    for (const auto& [kind, callback] : {std::pair{"Depayloader", &receiveDepayloaded}, std::pair{"Decoder", &receiveDecoded}}) {
        GstElement* element = elementOfKind(bin, kind);
        addProbe(element, "src", GST_PAD_PROBE_TYPE_BUFFER, callback, trace);
        if (element)
            gst_object_unref(element);
    }
}

} // namespace lc
