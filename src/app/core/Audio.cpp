#include "app/core/Audio.h"

#include "platform/foundation/Log.h"

namespace lc {
namespace {

QList<AudioDevice> ofDirection(const QList<AudioDevice>& devices, AudioDirection direction)
{
    QList<AudioDevice> chosen;
    for (const AudioDevice& device : devices)
        if (device.direction == direction)
            chosen << device;
    return chosen;
}

const AudioDevice* firstReal(const QList<AudioDevice>& devices, AudioDirection direction)
{
    for (const AudioDevice& device : devices)
        if (device.direction == direction && !Audio::isVirtualDevice(device))
            return &device;
    return nullptr;
}

} // namespace

QList<AudioDevice> Audio::getDeviceIDs()
{
    return AudioDeviceList::shared().devices().value_or(QList<AudioDevice>());
}

QList<AudioDevice> Audio::getOutputDevices()
{
    const QList<AudioDevice> devices = getDeviceIDs();
    for (const AudioDevice& device : devices)
        LC_LOG_INFO("[Audio] Output DevicesID : {}, DeviceName : {}", device.index, device.description);
    return ofDirection(devices, AudioDirection::output);
}

QList<AudioDevice> Audio::getInputDevices()
{
    const QList<AudioDevice> inputs = ofDirection(getDeviceIDs(), AudioDirection::input);
    for (const AudioDevice& device : inputs)
        LC_LOG_INFO("[Audio] Input DevicesID : {}, DeviceName : {}", device.index, device.description);
    return inputs;
}

std::optional<QString> Audio::getCurrentDeviceName()
{
    AudioDeviceList& list = AudioDeviceList::shared();
    const std::optional<QString> name = list.defaultDevice(AudioDirection::input);
    if (!name) {
        LC_LOG_INFO("[Audio] Unable to fetch the default input device.");
        return std::nullopt;
    }
    for (const AudioDevice& device : ofDirection(list.devices().value_or(QList<AudioDevice>()), AudioDirection::input)) {
        if (device.name == *name)
            return device.description;
    }
    LC_LOG_INFO("[Audio] Unable to fetch device name of {}", *name);
    return std::nullopt;
}

void Audio::setDefaultDevices()
{
    AudioDeviceList& list = AudioDeviceList::shared();
    const QList<AudioDevice> devices = list.devices().value_or(QList<AudioDevice>());
    for (AudioDirection direction : {AudioDirection::output, AudioDirection::input}) {
        if (const AudioDevice* device = firstReal(devices, direction))
            list.setDefaultDevice(direction, device->name);
    }
}

bool Audio::isVirtualDevice(const AudioDevice& device)
{
    return device.description == QLatin1String(kVirtualSpeakersName)
           || device.description == QLatin1String(kVirtualMicrophoneName);
}

bool Audio::isVirtualAudioInstalled()
{
    const QList<AudioDevice> devices = getDeviceIDs();
    bool speakers = false;
    bool microphone = false;
    for (const AudioDevice& device : devices) {
        speakers = speakers
                   || (device.direction == AudioDirection::output
                       && device.description == QLatin1String(kVirtualSpeakersName));
        microphone = microphone
                     || (device.direction == AudioDirection::input
                         && device.description == QLatin1String(kVirtualMicrophoneName));
    }
    return speakers && microphone;
}

} // namespace lc
