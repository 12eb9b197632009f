#pragma once

// A screen source the test drives: it lists the content it is given, answers or fails on request,
// and its streams deliver exactly the samples the test emits (or, when asked to generate, a moving
// colour pattern at the configured rate). Completions run on the main thread, like the real ones.

#include "platform/capture/ScreenSource.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace lc {

class FakeScreenSource;

class FakeCaptureStream : public CaptureStream, public std::enable_shared_from_this<FakeCaptureStream> {
public:
    FakeCaptureStream(ContentFilter filter, StreamConfiguration configuration, FakeScreenSource* source);
    ~FakeCaptureStream() override;

    std::optional<CaptureError> addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                CaptureOutputType type) override;
    void startCapture() override;
    void stopCapture(Completion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override;
    void updateContentFilter(const ContentFilter& filter, Completion completion) override;

    // Delivers on the calling thread when the stream runs and has a screen output; false otherwise.
    bool emitSample(const CaptureSample& sample);
    bool emitAudio(const SampleBuffer& audio);
    // A complete sample of one colour at the configured size (320x240 when none is set).
    bool emitFrame(uint8_t luma = 128);
    // Ends the stream as a compositor would.
    void stopWithError(const CaptureError& error);

    ContentFilter filter() const;
    StreamConfiguration configuration() const;
    bool isStarted() const { return started_; }
    bool isStopped() const { return stopped_; }
    int configurationUpdates() const { return configurationUpdates_; }
    int filterUpdates() const { return filterUpdates_; }

private:
    void generate();

    FakeScreenSource* source_;
    mutable std::mutex mutex_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    std::weak_ptr<CaptureStreamOutput> screenOutput_;
    std::weak_ptr<CaptureStreamOutput> audioOutput_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<int> configurationUpdates_{0};
    std::atomic<int> filterUpdates_{0};
    std::thread generator_;
};

class FakeScreenSource : public ScreenSource {
public:
    // With `generatesFrames`, every started stream paints frames by itself at its configured rate.
    explicit FakeScreenSource(bool generatesFrames = false);

    // One 1920x1080 display and one window of an application "Fake".
    static ShareableContent defaultContent();

    QString backendName() const override { return QStringLiteral("fake"); }
    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration) override;
    QString ownBundleIdentifier() const override { return ownBundleIdentifier_; }
    QString virtualDisplayUnavailableReason() const override;
    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor,
                                                         QString* reason) override;
    int removeStaleVirtualDisplays(const QString& name) override;
    bool canHideWindows() const override { return canHideWindows_; }
    // As a desktop that shares screens whole (false) or one that can leave windows out (true, the start).
    void setCanHideWindows(bool can) { canHideWindows_ = can; }

    // Extended displays: listed only from the content request after the next `requests` ones, or never
    // (a negative count), and refused with a reason when `unavailableReason` is not empty.
    void setVirtualDisplayListedAfter(int requests) { virtualListedAfter_ = requests; }
    void setVirtualDisplayUnavailable(QString unavailableReason) { virtualUnavailable_ = std::move(unavailableReason); }
    // The extended displays that exist now (made and not yet released).
    int virtualDisplayCount() const;
    std::optional<VirtualDisplayDescriptor> lastVirtualDescriptor() const;

    void setContent(ShareableContent content);
    // Every content request fails with `error` until it is set back to none.
    void setContentError(std::optional<CaptureError> error);
    // Adding an output of that type fails with `error`.
    void setAddOutputError(CaptureOutputType type, std::optional<CaptureError> error);
    // stopCapture() of the streams reports `error`.
    void setStopError(std::optional<CaptureError> error);
    // Updates of the streams report `error`.
    void setUpdateError(std::optional<CaptureError> error);
    void setOwnBundleIdentifier(QString id) { ownBundleIdentifier_ = std::move(id); }

    int contentRequests() const { return contentRequests_; }
    std::vector<std::shared_ptr<FakeCaptureStream>> streams() const;
    std::shared_ptr<FakeCaptureStream> lastStream() const;

private:
    friend class FakeCaptureStream;

    bool generatesFrames_;
    QString ownBundleIdentifier_ = QStringLiteral("lumacaster2.desktop");
    mutable std::mutex mutex_;
    ShareableContent content_;
    std::optional<CaptureError> contentError_;
    std::optional<CaptureError> screenOutputError_;
    std::optional<CaptureError> audioOutputError_;
    std::optional<CaptureError> stopError_;
    std::optional<CaptureError> updateError_;
    std::atomic<int> contentRequests_{0};
    std::vector<std::shared_ptr<FakeCaptureStream>> streams_;
    friend class FakeVirtualDisplay;
    struct VirtualEntry {
        quint32 id;
        CaptureDisplay display;
        int hiddenRequests;
    };
    std::shared_ptr<std::vector<VirtualEntry>> virtualDisplays_ = std::make_shared<std::vector<VirtualEntry>>();
    std::shared_ptr<std::mutex> virtualMutex_ = std::make_shared<std::mutex>();
    int virtualListedAfter_ = 0;
    QString virtualUnavailable_;
    bool canHideWindows_ = true;
    quint32 nextVirtualID_ = 9000;
    std::optional<VirtualDisplayDescriptor> lastVirtualDescriptor_;
};

} // namespace lc
