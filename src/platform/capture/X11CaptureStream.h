#pragma once

// One X11 capture: a thread with its own connection that grabs a monitor's area of the root window
// through XShm, or one window's own pixels through XComposite (even when covered), converts them with
// libswscale and hands them to the screen output. XDamage tells when a window's pixels changed: a
// window that does not change yields no new frame. The conversion runs on a second thread, beside
// the next grab.

#include "platform/capture/FrameConverter.h"
#include "platform/capture/ScreenSource.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lc {

class X11CaptureStream : public CaptureStream {
public:
    X11CaptureStream(ContentFilter filter, StreamConfiguration configuration);
    ~X11CaptureStream() override;

    std::optional<CaptureError> addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                CaptureOutputType type) override;
    void startCapture() override;
    void stopCapture(Completion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override;
    void updateContentFilter(const ContentFilter& filter, Completion completion) override;

    // Frames handed to the output so far (for tests and benchmarks).
    qint64 framesDelivered() const { return framesDelivered_; }

private:
    struct Grabber;
    // A grabbed picture's pixels, read while the next grab goes into the other image.
    struct Picture {
        const uint8_t* pixels;
        int stride;
        int width;
        int height;
        SourcePixelLayout layout;
    };
    void run();
    // Converts a grabbed picture and hands it to the screen output (on the conversion thread).
    void deliver(FrameConverter& converter, const Picture& picture, qint64 stamp,
                 const StreamConfiguration& configuration);
    void end();
    // Tells the screen output that the stream ended by itself (on the capture thread).
    void stopWithError(const QString& description);

    std::mutex mutex_;
    std::condition_variable wake_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    bool settingsChanged_ = true;
    bool stopping_ = false;
    std::weak_ptr<CaptureStreamOutput> screenOutput_;
    std::thread thread_;
    std::atomic<qint64> framesDelivered_{0};
};

} // namespace lc
