#pragma once

// The capture of the raw TCP path of a screen cast, for either screen-cast window: the screen capture
// that encodes H.264 and records the cast's sound (LCScreenCapture) for the board's video and audio
// sockets, which the cast's call connects and closes. The capture-session window has it capture its
// screen; the screen-cast window has it encode what its recorder captures. Main thread.

#include <QString>

#include <memory>

class QScreen;

namespace lc {

class LCScreenCapture;
class VideoSource;

class TcpScreenCast {
public:
    ~TcpScreenCast();

    // Replaces a running one. Captures the extended display modelled on `screen` when `extended` and
    // this desktop can make one (`whyNot` tells why not), else `screen` itself.
    void start(QScreen* screen, bool extended, QString* whyNot = nullptr);
    // Replaces a running one. Encodes the frames given to the returned source.
    std::shared_ptr<VideoSource> startEncodingFrames();
    void stop();
    // The cast screen changed its mode: the capture follows it.
    void followDisplayChange();
    bool isRunning() const { return capture_ != nullptr; }
    bool castsExtendedDisplay() const;
    const std::shared_ptr<LCScreenCapture>& capture() const { return capture_; }

    // The sound source that carries what is played into the virtual speakers; empty when they are
    // not installed.
    static QString virtualSpeakersMonitor();

private:
    // A capture whose outputs are the board's sockets.
    void makeCapture();

    std::shared_ptr<LCScreenCapture> capture_;
};

} // namespace lc
