#pragma once

// The device source of the virtual camera: the device, its one video format, the buffer pool, the source
// and sink streams, and the placeholder picture sent thirty times a second while a client runs the source
// stream and nobody feeds the sink.

#include "camera-extension/ExtensionAssets.h"
#include "platform/cmio/ExtensionDevice.h"
#include "platform/cmio/ExtensionFramework.h"
#include "platform/cmio/FormatDescription.h"
#include "platform/cmio/HostClock.h"
#include "platform/cmio/ImageBufferPool.h"

#include <QImage>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lc {

class cameraStreamSource;
class cameraStreamSink;

class cameraDeviceSource final : public cmio::ExtensionDeviceSource {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;
    static constexpr cmio::FourCharCode kPixelFormat = cmio::pixelFormat::bgra;
    static constexpr int kPoolAllocationThreshold = 5;
    static cmio::MediaTime frameDuration() { return cmio::MediaTime::make(1, 30); }
    static constexpr const char* kPlaceholderImageName = "byom_instruction_guide";
    static constexpr const char* kModel = "Vexa Camera Model";
    static constexpr const char* kSourceStreamName = "VexaCamera.Video";
    static constexpr const char* kSinkStreamName = "VexaCamera.Video.Sink";

    explicit cameraDeviceSource(const std::string& localizedName, const NamedImageLoader& loadImage = namedImage,
        cmio::HostClock& clock = cmio::HostClock::shared());
    ~cameraDeviceSource() override;

    // One more start of the source stream / one stop of it.
    void startStreaming();
    void stopStreaming();
    // The sink side: a start records the client and runs the consume loop; a stop lets the loop end.
    void startStreamingSink(cmio::ClientRef client);
    void stopStreamingSink();
    void consumeBuffer(cmio::SampleBufferRef buffer, std::uint64_t sequenceNumber, std::uint32_t discontinuity,
        bool hasMoreSampleBuffers, std::optional<cmio::ExtensionError> error);

    cmio::PropertySet availableProperties() const override;
    cmio::ExtensionProperties deviceProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setDeviceProperties(const cmio::ExtensionProperties& properties) override;

    const std::shared_ptr<cmio::ExtensionDevice>& extensionDevice() const { return device; }
    cameraStreamSource& streamSource() const { return *_streamSource; }
    cameraStreamSink& streamSink() const { return *_streamSink; }
    std::uint32_t streamingCounter() const { return _streamingCounter.load(); }
    bool isSinkStarted() const { return sinkStarted.load(); }
    bool isPlaceholderTimerRunning() const;

private:
    // The picture as every placeholder frame shows it: mirrored and stretched to the frame's size.
    static QImage placeholderFrame(const QImage& picture);
    // The placeholder, and the pool buffers that already hold it (only the ticks, one at a time on the timer
    // queue, use it; only they write into the pool's buffers, which live as long as the pool).
    struct Placeholder {
        QImage frame;
        std::vector<const cmio::ImageBuffer*> filled;
    };
    void sendPlaceholderFrame(Placeholder& placeholder);
    void requestConsume();

    std::shared_ptr<cmio::ExtensionDevice> device;
    std::unique_ptr<cameraStreamSource> _streamSource;
    std::unique_ptr<cameraStreamSink> _streamSink;
    std::atomic<std::uint32_t> _streamingCounter{0};
    std::shared_ptr<cmio::HostTimer> _timer;
    std::optional<cmio::VideoFormatDescription> _videoDescription;
    std::unique_ptr<cmio::ImageBufferPool> _bufferPool;
    std::optional<int> _bufferAuxAttributes; // the pool's allocation threshold
    std::optional<QImage> image;
    std::shared_ptr<Placeholder> placeholder_; // drawn at the first start
    std::atomic<bool> sinkStarted{false};

    cmio::HostClock& clock_;
    mutable std::mutex mutex_;
    // The sink loop: the client it consumes from, whether a consume (or its paced retry) is outstanding,
    // and whether this start already reported a buffer without a usable time stamp.
    cmio::ClientRef sinkClient_;
    bool consumeOutstanding_ = false;
    std::shared_ptr<cmio::HostTimer> retryTimer_;
    bool reportedBadTime_ = false;
    // Completions that arrive after this object is gone find this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Last, so that it stops (finishing a running tick) before anything a tick uses goes away.
    std::unique_ptr<SerialQueue> _timerQueue;
};

} // namespace lc
