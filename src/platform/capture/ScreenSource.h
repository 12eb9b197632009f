#pragma once

// The screen-capture layer: a source lists what can be captured and makes streams. Back ends: X11
// (XRandR monitors, EWMH windows, XShm/XComposite frames), the ScreenCast portal with PipeWire
// (Wayland sessions), and FakeScreenSource (tests). ScreenSource::create() picks one at run time.
//
// Threads: completions run on the main thread. A stream calls its output on the stream's own thread.

#include "platform/capture/CaptureTypes.h"
#include "platform/capture/VirtualDisplay.h"
#include "platform/media/SampleBuffer.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

// Receives a stream's samples and its end. Called on the stream's thread, one call at a time per
// output type.
class CaptureStreamOutput {
public:
    virtual ~CaptureStreamOutput() = default;
    virtual void streamDidOutputSample(const CaptureSample& sample) = 0;
    virtual void streamDidOutputAudio(const SampleBuffer& audio) = 0;
    // The stream stopped by itself (its content went away, the compositor ended it, ...).
    virtual void streamDidStopWithError(const CaptureError& error) = 0;
};

class CaptureStream {
public:
    using Completion = std::function<void(std::optional<CaptureError>)>;

    virtual ~CaptureStream() = default;
    // The stream keeps the output weakly; nothing is delivered before startCapture().
    virtual std::optional<CaptureError> addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                        CaptureOutputType type) = 0;
    // Starts without reporting the outcome: a failure reaches the output's streamDidStopWithError().
    virtual void startCapture() = 0;
    // Completions run on the main thread. After stopCapture()'s completion no sample is delivered.
    virtual void stopCapture(Completion completion) = 0;
    virtual void updateConfiguration(const StreamConfiguration& configuration, Completion completion) = 0;
    virtual void updateContentFilter(const ContentFilter& filter, Completion completion) = 0;
    // The size of what the stream shows as its source delivers it, where only the stream knows it (a
    // window the desktop let the user pick); empty otherwise. Main thread.
    virtual QSize contentSize() const { return {}; }

protected:
    // Runs `completion` with `error` on the main thread, after the call that was given it returned.
    static void complete(Completion completion, std::optional<CaptureError> error = std::nullopt);
};

// Desktops that ask the user what to share (the Wayland portal) give a grant for the answer, with
// which a later capture of the same display starts without asking. The program keeps the grant of
// the display the user chose to remember for later runs. A grant shares the screen without a
// question: it is stored privately and never logged. Main thread.
class ShareGrantStore {
public:
    virtual ~ShareGrantStore() = default;
    // Whether the user chose to remember `display` for later runs.
    virtual bool remembers(const CaptureDisplay& display) = 0;
    // The stored grant of the remembered `display`, or empty.
    virtual QString grant(const CaptureDisplay& display) = 0;
    // Replaces the stored grant of `display`; empty removes it. A grant serves one capture, which
    // gives a new one.
    virtual void setGrant(const CaptureDisplay& display, const QString& grant) = 0;
};

class ScreenSource {
public:
    using ContentCompletion = std::function<void(std::optional<ShareableContent>, const CaptureError&)>;
    using Maker = std::function<std::shared_ptr<ScreenSource>()>;

    virtual ~ScreenSource() = default;

    // The back end for this session: the portal when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is
    // "wayland", else X11 (LC_SCREEN_SOURCE=x11|portal|fake overrides). Logs which one it chose.
    static std::shared_ptr<ScreenSource> create();
    // Tests install their own maker; an empty one restores the choice above.
    static void setMaker(Maker maker);

    // "x11", "portal" or "fake".
    virtual QString backendName() const = 0;
    // The displays, windows and applications now; the completion runs on the main thread.
    virtual void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                                     ContentCompletion completion) = 0;
    virtual std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                                      const StreamConfiguration& configuration) = 0;
    // The desktop-file id this program's own windows are listed with.
    virtual QString ownBundleIdentifier() const;
    // Whether a display stream can leave some applications' windows out (the allow list). A Wayland
    // compositor shares a screen whole: there every application on it is visible.
    virtual bool canHideWindows() const { return true; }

    // Pictures of displays and windows as they are now, each scaled down to fit `fit` with its
    // proportions kept, in the order asked; an empty image where none can be taken (this base: all).
    // The completion runs on the main thread.
    using PicturesCompletion = std::function<void(std::vector<QImage> displays, std::vector<QImage> windows)>;
    virtual void takePictures(std::vector<CaptureDisplay> displays, std::vector<CaptureWindow> windows, QSize fit,
                              PicturesCompletion completion);

    // Empty where this desktop can add an extended display; else why not, for the user.
    virtual QString virtualDisplayUnavailableReason() const;
    // The same without blocking the main thread: `answer` runs there (this base asks at once).
    virtual void checkVirtualDisplay(std::function<void(QString reason)> answer);
    // A new monitor as described; none, with `reason` set, where it cannot be made. Main thread.
    virtual std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor,
                                                                 QString* reason);
    // Removes monitors called `name` that an earlier run left behind; how many there were.
    virtual int removeStaleVirtualDisplays(const QString& name);

    // Where grants past this run are kept (desktops that ask before sharing use it). Main thread.
    void setShareGrantStore(std::shared_ptr<ShareGrantStore> store) { grantStore_ = std::move(store); }
    const std::shared_ptr<ShareGrantStore>& shareGrantStore() const { return grantStore_; }

private:
    std::shared_ptr<ShareGrantStore> grantStore_;
};

} // namespace lc
