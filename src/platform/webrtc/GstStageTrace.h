#pragma once

// Where the time of a cast's video frames goes, for hunting latency. Off unless the environment sets
// LC_CAST_LATENCY_TRACE (to anything but "0"): then the send branch times every frame from its capture
// time stamp through the hand-over, appsrc's queue, conversion and encoding, and packing into RTP, and
// the receive path times each frame from its first packet through depacketising and decoding. Every
// kFramesPerReport frames a side logs the median and the 95th percentile of each stage (one line, at
// info level), never a line per frame. All times are on the monotonic clock.

#include <QString>

#include <gst/gst.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc {

class GstStageTrace {
public:
    static constexpr int kFramesPerReport = 150;

    // True when LC_CAST_LATENCY_TRACE asks for it; read once.
    static bool enabled();
    static qint64 nowNs();

    // `stages` name the spans between consecutive marks; a frame is counted once its last mark is set.
    GstStageTrace(QString name, std::vector<const char*> stages);

    // Sets mark `index` of the frame `key` to `ns` (the first time only).
    void mark(quint64 key, size_t index, qint64 ns);
    // The frame `from` is known as `to` from now on.
    void rekey(quint64 from, quint64 to);
    // Ends the frame `key`: its spans go into the report when every mark was set.
    void complete(quint64 key);

    // The send branch: a frame handed over to appsrc is known by its first memory (which copies of the
    // buffer share) until appsrc stamps it; the probes follow it through appsrc, the encoder and the
    // payloader by that stamp.
    static quint64 handOverKey(GstBuffer* buffer);
    static void traceSending(const std::shared_ptr<GstStageTrace>& trace, GstElement* branch, GstElement* appsrc,
                             GstElement* encoder);
    // The receive path: RTP packets come in on the bin's sink pad, access units leave its depayloader,
    // pictures its decoder.
    static void traceReceiving(const std::shared_ptr<GstStageTrace>& trace, GstElement* bin);

    // The encoder may shift its output time stamps by a constant (x264enc keeps them clear of
    // negative decoding times): learnt from the first frame it gives, as frames leave in order.
    std::mutex shiftMutex;
    std::deque<quint64> encoderInputs;
    std::optional<qint64> encoderShift;

    // First packets of the frames not yet depacketised, in order (receive side).
    std::mutex arrivalsMutex;
    std::deque<qint64> arrivals;
    quint32 lastRtpTime = 0;
    bool sawPacket = false;

private:
    void reportLocked();

    QString name_;
    std::vector<const char*> stages_;
    std::mutex mutex_;
    std::map<quint64, std::vector<qint64>> frames_; // marks by frame, oldest first
    std::vector<std::vector<double>> spansMs_;
    int counted_ = 0;
};

} // namespace lc
