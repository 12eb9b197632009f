#include "app/byom/VexaCamera.h"

#include "platform/cmio/FormatDescription.h"
#include "platform/cmio/FourCharCode.h"
#include "platform/cmio/HostClock.h"
#include "platform/cmio/SampleBuffer.h"
#include "platform/cmio/SocketCameraSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <cstring>

namespace lc {
namespace {

// The extension's property that answers how many programs read the camera ("sc=1": exactly one).
const cmio::PropertyAddress kClientCountAddress{cmio::makeFourCharCode("just"), cmio::propertyScope::global, 0};

// The picture's planes copied into a camera buffer of the same size and layout.
bool copyPlanes(const PixelBuffer& picture, cmio::ImageBuffer& buffer)
{
    if (picture.planeCount() != buffer.planeCount())
        return false;
    for (int plane = 0; plane < picture.planeCount(); ++plane) {
        std::uint8_t* out = buffer.mutableBaseAddress(plane);
        if (!out)
            return false;
        const int rowBytes = std::min(picture.planeWidthBytes(plane), buffer.bytesPerRow(plane));
        for (int row = 0; row < picture.planeHeight(plane); ++row)
            std::memcpy(out + static_cast<size_t>(row) * buffer.bytesPerRow(plane),
                        picture.plane(plane) + static_cast<size_t>(row) * picture.stride(plane), rowBytes);
    }
    return true;
}

cmio::FourCharCode cameraFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::I420: return cmio::pixelFormat::i420;
    case PixelFormat::NV12: return cmio::pixelFormat::nv12FullRange;
    case PixelFormat::BGRA: return cmio::pixelFormat::bgra;
    }
    return cmio::pixelFormat::i420;
}

} // namespace

VexaCamera::Environment& VexaCamera::environment()
{
    static Environment environment{
        .makeCameraSystem = [] { return std::make_shared<cmio::SocketCameraSystem>(); },
        .activateExtension = {},
    };
    return environment;
}

VexaCamera& VexaCamera::shared()
{
    static VexaCamera* camera = new VexaCamera;
    return *camera;
}

cmio::CameraSystem* VexaCamera::cameraSystem()
{
    if (!camera_ && environment().makeCameraSystem)
        camera_ = environment().makeCameraSystem();
    return camera_.get();
}

void VexaCamera::start()
{
    LC_ASSERT_MAIN_THREAD();
    // The extension tells of a new camera device through cameraDeviceConnected(); that hook is one for
    // the process, however often the camera is started.
    observerRegistered_ = true;
    if (!connectToCamera()) {
        if (environment().activateExtension && environment().activateExtension())
            LC_LOG_DEBUG("[BYOM] asked for the camera extension");
        else
            LC_LOG_DEBUG("[BYOM] the camera extension cannot be started");
    }
    propTimer_.start(kPollInterval, true, [this] { propertyTimer(); });
}

void VexaCamera::stopPolling()
{
    propTimer_.stop();
}

void VexaCamera::cameraDeviceConnected()
{
    if (observerRegistered_ && !sourceStream_)
        connectToCamera();
}

void VexaCamera::activationCompleted()
{
    scheduleRetry(kActivationRetries);
}

void VexaCamera::scheduleRetry(int remaining)
{
    if (remaining <= 0) {
        LC_LOG_DEBUG("[BYOM] VexaCamera – still not found after retries");
        return;
    }
    MainQueue::asyncAfter(this, kRetryInterval, [this, remaining] {
        if (!connectToCamera())
            scheduleRetry(remaining - 1);
    });
}

bool VexaCamera::connectToCamera()
{
    LC_LOG_DEBUG("[BYOM] connectToCamera");
    cmio::CameraSystem* camera = cameraSystem();
    if (!camera)
        return false;
    std::optional<cmio::CameraObjectId> device;
    for (const cmio::CameraObjectId id : camera->devices()) {
        if (camera->deviceName(id) == kCameraName) {
            device = id;
            break;
        }
    }
    if (!device)
        return false;
    LC_LOG_DEBUG("[BYOM] found device {} with id {}", kCameraName, *device);
    const std::vector<cmio::CameraObjectId> streams = camera->streams(*device);
    if (streams.empty())
        return false;
    sourceStream_ = streams[0];
    LC_LOG_DEBUG("[BYOM] found source stream");
    if (streams.size() < 2)
        return false;
    sinkStream_ = streams[1];
    sinkID_ = *device;
    LC_LOG_DEBUG("[BYOM] found sink stream");
    initSink(*device, streams[1]);
    return true;
}

void VexaCamera::initSink(cmio::CameraObjectId device, cmio::CameraObjectId sink)
{
    cmio::CameraSystem* camera = cameraSystem();
    {
        std::lock_guard lock(sinkMutex_);
        hasVideoDescription_ = true;
    }
    cmio::CameraStatus status = cmio::CameraStatus::ok;
    std::shared_ptr<cmio::StreamBufferQueue> queue = camera->copyBufferQueue(sink, &status);
    if (status != cmio::CameraStatus::ok) {
        LC_LOG_DEBUG("[BYOM] error starting sink");
        return;
    }
    if (queue) {
        std::lock_guard lock(sinkMutex_);
        sinkQueue_ = std::move(queue);
    }
    if (camera->startStream(device, sink) == cmio::CameraStatus::ok)
        LC_LOG_DEBUG("[BYOM] initSink started");
    else
        LC_LOG_DEBUG("[BYOM] initSink error startstream");
}

void VexaCamera::stopSinkStream()
{
    if (!sinkID_ || !sinkStream_)
        return;
    if (cmio::CameraSystem* camera = cameraSystem())
        camera->stopStream(*sinkID_, *sinkStream_);
}

void VexaCamera::propertyTimer()
{
    if (!sourceStream_)
        return;
    setCameraProperty(*sourceStream_, "random");
    const std::optional<std::string> value = getCameraProperty(*sourceStream_);
    if (!value)
        return;
    const bool streaming = *value == "sc=1";
    // Logged when a meeting program starts or stops reading the camera, not at every poll.
    if (streaming != needToStream_)
        LC_LOG_INFO("[BYOM] {}", streaming ? "streaming" : "not streaming");
    needToStream_ = streaming;
}

void VexaCamera::setCameraProperty(cmio::CameraObjectId stream, const std::string& value)
{
    cmio::CameraSystem* camera = cameraSystem();
    if (!camera || !camera->hasProperty(stream, kClientCountAddress))
        return;
    LC_LOG_DEBUG("[BYOM] setting camera property to {} {}", stream, value);
    if (!camera->isPropertySettable(stream, kClientCountAddress))
        return;
    camera->setProperty(stream, kClientCountAddress, value);
}

std::optional<std::string> VexaCamera::getCameraProperty(cmio::CameraObjectId stream)
{
    cmio::CameraSystem* camera = cameraSystem();
    if (!camera || !camera->hasProperty(stream, kClientCountAddress))
        return std::nullopt;
    LC_LOG_DEBUG("[BYOM] getting camera property to {}", stream);
    cmio::PropertyValue value = std::string();
    camera->getProperty(stream, kClientCountAddress, &value);
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

void VexaCamera::sendQueue(const PixelBuffer& picture)
{
    if (!needToStream_)
        return;
    std::lock_guard lock(sinkMutex_);
    if (!hasVideoDescription_)
        LC_LOG_DEBUG("[BYOM] _videoDescription is nil");
    if (!sinkQueue_)
        return;
    if (sinkQueue_->count() >= sinkQueue_->capacity()) {
        LC_LOG_DEBUG("[BYOM] error enqueuing");
        ++framesDroppedFull_;
        return;
    }
    // The picture lives in the decoder's memory; the extension reads frames from shared memory, so it is
    // copied once into a buffer of the same size and layout.
    const cmio::FourCharCode format = cameraFormat(picture.format());
    if (!pool_ || pool_->width() != picture.width() || pool_->height() != picture.height() || pool_->pixelFormat() != format)
        pool_ = std::make_unique<cmio::ImageBufferPool>(picture.width(), picture.height(), format);
    const cmio::ImageBufferPool::Created created = pool_->createBuffer();
    if (!created.buffer || !copyPlanes(picture, *created.buffer)) {
        LC_LOG_DEBUG("[BYOM] CMVideoFormatDescriptionCreateForImageBuffer failed: {}", static_cast<int>(created.result));
        return;
    }
    const auto sample = cmio::SampleBuffer::makeReady(created.buffer, cmio::VideoFormatDescription::forImageBuffer(*created.buffer),
        {cmio::MediaTime::invalid(), cmio::HostClock::shared().now(), cmio::MediaTime::invalid()});
    if (!sample) {
        LC_LOG_DEBUG("[BYOM] MSampleBufferCreateReadyWithImageBuffer failed: -1");
        return;
    }
    if (sinkQueue_->enqueue(sample))
        ++framesEnqueued_;
}

void VexaCamera::resetForTesting()
{
    propTimer_.stop();
    std::lock_guard lock(sinkMutex_);
    camera_.reset();
    sinkQueue_.reset();
    pool_.reset();
    hasVideoDescription_ = false;
    needToStream_ = false;
    sourceStream_.reset();
    sinkStream_.reset();
    sinkID_.reset();
    framesEnqueued_ = 0;
    framesDroppedFull_ = 0;
}

} // namespace lc
