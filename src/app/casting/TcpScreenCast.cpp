#include "app/casting/TcpScreenCast.h"

#include "app/capture/LCScreenCapture.h"
#include "app/channel/SocketManager.h"
#include "app/core/Audio.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/foundation/Log.h"

namespace lc {

TcpScreenCast::~TcpScreenCast()
{
    stop();
}

QString TcpScreenCast::virtualSpeakersMonitor()
{
    const QList<AudioDevice> devices = AudioDeviceList::shared().devices().value_or(QList<AudioDevice>());
    for (const AudioDevice& device : devices)
        if (device.direction == AudioDirection::output && device.description == QLatin1String(Audio::kVirtualSpeakersName))
            return device.name + QStringLiteral(".monitor");
    return {};
}

void TcpScreenCast::makeCapture()
{
    stop();
    capture_ = LCScreenCapture::create();
    // The owner moves with the extended display itself; the frames need not ask for it.
    capture_->isExtendDisplayReady = true;
    capture_->videoOutput = [](const QByteArray& unit) { SocketManager::shared().sendVideoData(unit); };
    capture_->audioOutput = [](const QByteArray& pcm) { SocketManager::shared().sendAudioData(pcm); };
    capture_->audioSource = virtualSpeakersMonitor();
    if (capture_->audioSource.isEmpty())
        LC_LOG_WARN("[TcpScreenCast] the virtual speakers are not installed: the board gets no sound");
}

std::shared_ptr<VideoSource> TcpScreenCast::startEncodingFrames()
{
    makeCapture();
    return capture_->startEncodingFrames();
}

void TcpScreenCast::start(QScreen* screen, bool extended, QString* whyNot)
{
    makeCapture();
    capture_->castScreen = screen;
    if (!extended || !capture_->createVirtualDisplay(screen, whyNot)) {
        if (extended)
            LC_LOG_WARN("[TcpScreenCast] no extended display here; the board gets the cast screen");
        capture_->startScreenCapture();
    }
}

void TcpScreenCast::followDisplayChange()
{
    if (capture_)
        capture_->followDisplayChange();
}

bool TcpScreenCast::castsExtendedDisplay() const
{
    return capture_ && capture_->session()->hasVirtualDisplay();
}

void TcpScreenCast::stop()
{
    if (!capture_)
        return;
    capture_->stopScreenCapture();
    capture_.reset();
}

} // namespace lc
