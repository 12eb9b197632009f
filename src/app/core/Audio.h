#pragma once

// The application's questions to the sound server: the device lists, the default input's name, whether
// the two virtual devices are installed, and putting the user's default output and input back on real
// devices after a cast. Keeps no state; any thread.

#include "platform/audio/AudioDeviceList.h"

#include <QList>
#include <QString>

#include <optional>

namespace lc {

class Audio {
public:
    // The virtual devices, found by the names users see.
    static constexpr const char* kVirtualSpeakersName = "Lumacaster 2 Speakers";
    static constexpr const char* kVirtualMicrophoneName = "Lumacaster 2 Microphone";

    // Every device, outputs first, in the server's order; empty when the server cannot be reached.
    static QList<AudioDevice> getDeviceIDs();
    // The outputs; logs one line for every device, also those it then leaves out.
    static QList<AudioDevice> getOutputDevices();
    // The inputs (a monitor of an output is no input); logs one line for each.
    static QList<AudioDevice> getInputDevices();
    // The default input's name; logs and gives none when it cannot be read.
    static std::optional<QString> getCurrentDeviceName();
    // Makes the first real output the default output and the first real input the default input; the
    // virtual devices are passed over, so that a cast never leaves the user's sound going to them. A
    // direction without a real device keeps its default.
    static void setDefaultDevices();
    // True when both virtual devices are present: the speakers among the outputs, the microphone among
    // the inputs.
    static bool isVirtualAudioInstalled();
    static bool isVirtualDevice(const AudioDevice& device);
};

} // namespace lc
