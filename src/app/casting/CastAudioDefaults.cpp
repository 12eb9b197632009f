#include "app/casting/CastAudioDefaults.h"

#include "app/core/Audio.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/foundation/Log.h"

namespace lc {

void CastAudioDefaults::switchToVirtualSpeakers()
{
    AudioDeviceList& list = AudioDeviceList::shared();
    const QList<AudioDevice> devices = list.devices().value_or(QList<AudioDevice>());
    for (AudioDirection direction : {AudioDirection::output, AudioDirection::input}) {
        for (const AudioDevice& device : devices) {
            if (device.direction != direction || device.description != QLatin1String(Audio::kVirtualSpeakersName))
                continue;
            std::optional<QString>& saved = direction == AudioDirection::output ? savedOutput_ : savedInput_;
            // A second switch in the same cast keeps what the user had before the first.
            if (!saved) {
                const std::optional<QString> current = list.defaultDevice(direction);
                if (current && *current != device.name)
                    saved = current;
            }
            if (list.setDefaultDevice(direction, device.name))
                switched_ = true;
            break;
        }
    }
    if (!switched_)
        LC_LOG_DEBUG("[ScreenCast] the virtual speakers are not installed; the sound devices stay as they are");
}

void CastAudioDefaults::restore()
{
    if (!switched_)
        return;
    switched_ = false;
    AudioDeviceList& list = AudioDeviceList::shared();
    if (savedOutput_ && !list.setDefaultDevice(AudioDirection::output, *savedOutput_))
        LC_LOG_WARN("[ScreenCast] the default output could not be given back");
    if (savedInput_ && !list.setDefaultDevice(AudioDirection::input, *savedInput_))
        LC_LOG_WARN("[ScreenCast] the default input could not be given back");
    savedOutput_.reset();
    savedInput_.reset();
}

} // namespace lc
