#pragma once

// The extension's provider under the in-process framework with a manual host clock, and helpers that act
// as the application (writes the sink) and as meeting programs (read the source).

#include "camera-extension/VexaCameraProviderSource.h"
#include "camera-extension/cameraStreamSink.h"
#include "camera-extension/cameraStreamSource.h"
#include "platform/cmio/ExtensionFramework.h"
#include "platform/cmio/InProcessCameraSystem.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc::test {

// Every frame sent on a source stream, whoever reads it.
class RecordingOutput final : public cmio::SourceOutput {
public:
    struct Frame {
        cmio::SampleBufferRef buffer;
        std::uint64_t hostTime = 0;
    };
    void sourceFrame(const cmio::SampleBufferRef& buffer, std::uint64_t hostTime) override
    {
        std::lock_guard lock(mutex_);
        frames_.push_back({keepBuffers_ ? buffer : nullptr, hostTime});
    }
    std::vector<Frame> frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    // Holding placeholder buffers would empty the extension's pool; keep them only where a test needs them.
    void keepBuffers(bool keep) { keepBuffers_ = keep; }

private:
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    bool keepBuffers_ = true;
};

// Left half red, right half blue.
QImage twoColourImage(int width = 64, int height = 36);
// The colour of one pixel of a BGRA buffer.
QColor pixelAt(const cmio::ImageBuffer& buffer, int x, int y);
// A sink frame from the application: any format and size, one grey level.
cmio::SampleBufferRef applicationFrame(cmio::MediaTime presentation, int width = 640, int height = 480,
    cmio::FourCharCode format = cmio::pixelFormat::nv12FullRange, std::uint8_t level = 77);

class CameraExtension : public testing::Test {
protected:
    static constexpr std::uint64_t kFrameNs = 33'333'333;

    void SetUp() override { start(twoColourImage()); }
    void TearDown() override { stop(); }

    // Builds the provider and the framework; `image` stands for the extension's asset (nothing: missing).
    void start(std::optional<QImage> image, cmio::ExtensionProvider::DeviceAdmission admission = {});
    void stop();

    std::unique_ptr<cmio::InProcessCameraSystem> connect(const std::string& name);
    // The camera's device id and its two streams, as a client finds them by name.
    struct Camera {
        cmio::CameraObjectId device = 0;
        cmio::CameraObjectId source = 0;
        cmio::CameraObjectId sink = 0;
    };
    Camera findCamera(cmio::CameraSystem& client);
    std::string readClientCount(cmio::CameraSystem& client, const Camera& camera);
    void writeClientCount(cmio::CameraSystem& client, const Camera& camera, const cmio::PropertyValue& value);
    cameraDeviceSource& deviceSource() { return *provider->deviceSource; }
    // Frames sent on the camera's source stream from now on.
    std::shared_ptr<RecordingOutput> recordSource(bool keepBuffers = true);

    cmio::ManualHostClock clock;
    std::optional<QImage> image;
    // The provider goes after the framework: the framework calls into it until it is gone.
    std::unique_ptr<VexaCameraProviderSource> provider;
    std::unique_ptr<cmio::ExtensionFramework> framework;
    std::vector<std::shared_ptr<RecordingOutput>> outputs;
};

} // namespace lc::test
