#include "platform/capture/FakeScreenSource.h"

#include "platform/foundation/MainQueue.h"

#include <chrono>
#include <cstring>

namespace lc {
namespace {

PixelBuffer solidFrame(int width, int height, PixelFormat format, uint8_t luma, qint64 index)
{
    PixelBuffer frame(width, height, format);
    for (int row = 0; row < frame.planeHeight(0); ++row) {
        uint8_t* line = frame.mutablePlane(0) + static_cast<size_t>(row) * frame.stride(0);
        std::memset(line, luma, static_cast<size_t>(frame.planeWidthBytes(0)));
        // A bar that moves with the frame number, so that generated frames differ.
        if (index >= 0 && format != PixelFormat::BGRA) {
            const int column = static_cast<int>(index * 8 % std::max(1, width - 16));
            std::memset(line + column, 235, 16);
        }
    }
    return frame;
}

} // namespace

FakeCaptureStream::FakeCaptureStream(ContentFilter filter, StreamConfiguration configuration, FakeScreenSource* source)
    : source_(source), filter_(std::move(filter)), configuration_(configuration)
{
}

FakeCaptureStream::~FakeCaptureStream()
{
    stopped_ = true;
    if (generator_.joinable())
        generator_.join();
}

std::optional<CaptureError> FakeCaptureStream::addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                               CaptureOutputType type)
{
    std::lock_guard sourceLock(source_->mutex_);
    const auto& error = type == CaptureOutputType::screen ? source_->screenOutputError_ : source_->audioOutputError_;
    if (error)
        return error;
    std::lock_guard lock(mutex_);
    (type == CaptureOutputType::screen ? screenOutput_ : audioOutput_) = output;
    return std::nullopt;
}

void FakeCaptureStream::startCapture()
{
    started_ = true;
    if (source_->generatesFrames_ && !generator_.joinable())
        generator_ = std::thread([this] { generate(); });
}

void FakeCaptureStream::generate()
{
    qint64 index = 0;
    while (!stopped_) {
        const int rate = configuration().minimumFrameIntervalRate;
        emitFrame(static_cast<uint8_t>(64 + index % 128));
        ++index;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / (rate > 0 ? rate : 30)));
    }
}

void FakeCaptureStream::stopCapture(Completion completion)
{
    std::optional<CaptureError> error;
    {
        std::lock_guard lock(source_->mutex_);
        error = source_->stopError_;
    }
    if (!error)
        stopped_ = true;
    if (generator_.joinable() && !error && generator_.get_id() != std::this_thread::get_id())
        generator_.join();
    complete(std::move(completion), error);
}

void FakeCaptureStream::updateConfiguration(const StreamConfiguration& configuration, Completion completion)
{
    std::optional<CaptureError> error;
    {
        std::lock_guard lock(source_->mutex_);
        error = source_->updateError_;
    }
    if (!error) {
        std::lock_guard lock(mutex_);
        configuration_ = configuration;
    }
    ++configurationUpdates_;
    complete(std::move(completion), error);
}

void FakeCaptureStream::updateContentFilter(const ContentFilter& filter, Completion completion)
{
    std::optional<CaptureError> error;
    {
        std::lock_guard lock(source_->mutex_);
        error = source_->updateError_;
    }
    if (!error) {
        std::lock_guard lock(mutex_);
        filter_ = filter;
    }
    ++filterUpdates_;
    complete(std::move(completion), error);
}

bool FakeCaptureStream::emitSample(const CaptureSample& sample)
{
    std::shared_ptr<CaptureStreamOutput> output;
    {
        std::lock_guard lock(mutex_);
        output = screenOutput_.lock();
    }
    if (!started_ || stopped_ || !output)
        return false;
    output->streamDidOutputSample(sample);
    return true;
}

bool FakeCaptureStream::emitAudio(const SampleBuffer& audio)
{
    std::shared_ptr<CaptureStreamOutput> output;
    {
        std::lock_guard lock(mutex_);
        output = audioOutput_.lock();
    }
    if (!started_ || stopped_ || !output)
        return false;
    output->streamDidOutputAudio(audio);
    return true;
}

bool FakeCaptureStream::emitFrame(uint8_t luma)
{
    const StreamConfiguration config = configuration();
    CaptureSample sample;
    sample.imageBuffer = solidFrame(config.width > 0 ? config.width : 320, config.height > 0 ? config.height : 240,
                                    config.pixelFormat, luma, source_->generatesFrames_ ? luma : -1);
    sample.presentationTimeNs = captureClockNowNs();
    sample.imageBuffer.setTimestampUs(sample.presentationTimeNs / 1000);
    return emitSample(sample);
}

void FakeCaptureStream::stopWithError(const CaptureError& error)
{
    std::shared_ptr<CaptureStreamOutput> output;
    {
        std::lock_guard lock(mutex_);
        output = screenOutput_.lock();
    }
    stopped_ = true;
    if (output)
        output->streamDidStopWithError(error);
}

ContentFilter FakeCaptureStream::filter() const
{
    std::lock_guard lock(mutex_);
    return filter_;
}

StreamConfiguration FakeCaptureStream::configuration() const
{
    std::lock_guard lock(mutex_);
    return configuration_;
}

FakeScreenSource::FakeScreenSource(bool generatesFrames) : generatesFrames_(generatesFrames), content_(defaultContent())
{
}

ShareableContent FakeScreenSource::defaultContent()
{
    ShareableContent content;
    content.displays.push_back({1, QStringLiteral("Fake Display"), QRect(0, 0, 1920, 1080), 1.0});
    const CaptureApplication app{QStringLiteral("org.example.Fake.desktop"), QStringLiteral("Fake"), 4242};
    content.applications.push_back(app);
    content.windows.push_back({100, QStringLiteral("Fake Window"), app, QRect(100, 100, 640, 480), true});
    return content;
}

void FakeScreenSource::getShareableContent(bool, bool, ContentCompletion completion)
{
    ++contentRequests_;
    std::optional<ShareableContent> content;
    CaptureError error;
    {
        std::lock_guard lock(mutex_);
        if (contentError_)
            error = *contentError_;
        else
            content = content_;
    }
    MainQueue::async([completion = std::move(completion), content = std::move(content), error] { completion(content, error); });
}

std::shared_ptr<CaptureStream> FakeScreenSource::makeStream(const ContentFilter& filter,
                                                            const StreamConfiguration& configuration)
{
    auto stream = std::make_shared<FakeCaptureStream>(filter, configuration, this);
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
    return stream;
}

void FakeScreenSource::setContent(ShareableContent content)
{
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
}

void FakeScreenSource::setContentError(std::optional<CaptureError> error)
{
    std::lock_guard lock(mutex_);
    contentError_ = std::move(error);
}

void FakeScreenSource::setAddOutputError(CaptureOutputType type, std::optional<CaptureError> error)
{
    std::lock_guard lock(mutex_);
    (type == CaptureOutputType::screen ? screenOutputError_ : audioOutputError_) = std::move(error);
}

void FakeScreenSource::setStopError(std::optional<CaptureError> error)
{
    std::lock_guard lock(mutex_);
    stopError_ = std::move(error);
}

void FakeScreenSource::setUpdateError(std::optional<CaptureError> error)
{
    std::lock_guard lock(mutex_);
    updateError_ = std::move(error);
}

std::vector<std::shared_ptr<FakeCaptureStream>> FakeScreenSource::streams() const
{
    std::lock_guard lock(mutex_);
    return streams_;
}

std::shared_ptr<FakeCaptureStream> FakeScreenSource::lastStream() const
{
    std::lock_guard lock(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
}

} // namespace lc
