#pragma once

// What the display-cast latency benchmarks share. The screen shows a frame number as 16 black or white
// blocks (and the same blocks inverted below them, so that a half-painted number is not taken),
// repainted 30 times a second by a window of ours; the number is read from every captured frame (whose
// capture time stamp is kept) and from every decoded picture. The book keeps the time from capture to
// the first decoded picture of each number and the CPU time the whole process spent while measuring.
// The reference is a plain GStreamer pipeline, ximagesrc ! videoconvert ! x264enc (our engine's
// settings) ! rtph264pay ! udpsink to udpsrc ! rtph264depay ! avdec_h264 ! appsink, its capture time
// taken as a frame leaves ximagesrc.

#include "platform/capture/ScreenSource.h"
#include "support/LatencySamples.h"

#include <QSize>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace benchmark {
class State;
}

namespace lc {
class PixelBuffer;
}

namespace lc::bench {

// The frame number in a picture whose pixels are `scale` times the screen's: `plane` is 8 bits a
// sample, `step` bytes from one pixel to the next. -1 when a block and its inverse disagree.
qint64 readNumber(const uint8_t* plane, int stride, int step, double scale);

// A window of ours over the whole screen of $DISPLAY that shows the next frame number 30 times a
// second, from its own thread and X connection, with a moving bar below it so the encoder has work.
class ScreenPattern {
public:
    ScreenPattern();
    ~ScreenPattern();
    ScreenPattern(const ScreenPattern&) = delete;
    ScreenPattern& operator=(const ScreenPattern&) = delete;

    bool start();
    void stop();
    int width() const;
    int height() const;

private:
    struct Painter;
    std::unique_ptr<Painter> painter_;
};

// The capture time stamp of the first captured frame that showed each number, the time from it to the
// first decoded picture of that number for the pictures decoded while measuring, and the process's CPU
// time over the measuring.
class CaptureToDecoded {
public:
    void captured(qint64 number, qint64 stampNs);
    void decoded(qint64 number);
    // The same, reading the number from a frame of a screen `screenWidth` wide.
    void capturedFrame(const PixelBuffer& frame, qint64 stampNs, int screenWidth);
    void decodedFrame(const PixelBuffer& frame, int screenWidth);
    bool decodedAny() const;
    void setMeasuring(bool measuring);
    LatencyFigures figures() const;
    // The process's CPU time (every thread, user and system) while measuring, per picture decoded
    // meanwhile; below 0 before a measurement.
    double cpuMsPerFrame() const;
    // Measures as measureAfterFirstPicture does; false when nothing was decoded.
    bool measure();

private:
    mutable std::mutex mutex_;
    std::map<qint64, qint64> captured_;
    std::set<qint64> decodedNumbers_;
    std::vector<double> samplesMs_;
    qint64 decodedCount_ = 0;
    bool measuring_ = false;
    qint64 measuredPictures_ = 0;
    qint64 cpuStartNs_ = 0;
    qint64 cpuNs_ = -1;
};

// `inner`, with every captured frame of a screen stream shown to `seen` (on the stream's thread)
// before the stream's own output gets it.
std::shared_ptr<ScreenSource> seeingSource(std::shared_ptr<ScreenSource> inner,
                                           std::function<void(const CaptureSample&)> seen);

// Runs the plain GStreamer reference at `size` (the size our cast sent) and measures it into `book`.
bool measurePlainDisplayCast(CaptureToDecoded& book, int screenWidth, QSize size);

// Both sides, the medians of alternated rounds: figures, CPU per decoded picture, and the picture size our
// cast sent.
struct OursBesidePlain {
    LatencyFigures ours;
    LatencyFigures plain;
    double oursCpuMsPerFrame = -1;
    double plainCpuMsPerFrame = -1;
    QSize size;
    int rounds = 0;
};

// Inside the test namespace with $DISPLAY: shows the pattern, then measures `ours` (which gives the size
// it sent) and the plain reference at that size in turns, five rounds. None, with `state` marked skipped and why, when a
// side measured nothing; `program` names the benchmark in the message of a run outside the namespace.
using OurDisplayCast = std::function<bool(CaptureToDecoded& book, int screenWidth, QSize* size)>;
std::optional<OursBesidePlain> measureBesidePlain(benchmark::State& state, const char* program, const OurDisplayCast& ours,
                                                  const char* oursFailure);

} // namespace lc::bench
