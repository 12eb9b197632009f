#pragma once

// The computer's audio devices as the sound server sees them: outputs (sinks) and inputs (sources), each
// with the stable name programs address it by and the description people read, and the user's default
// output and input. The PulseAudio protocol back end works against pipewire-pulse and PulseAudio alike;
// the fake keeps a list the test controls.

#include <QList>
#include <QString>

#include <optional>

namespace lc {

enum class AudioDirection { output, input };

struct AudioDevice {
    quint32 index = 0;   // the server's index, unique among devices of one direction
    QString name;        // stable name, e.g. "lumacaster2_speakers"
    QString description; // what the user sees, e.g. "Lumacaster 2 Speakers"
    AudioDirection direction = AudioDirection::output;

    bool operator==(const AudioDevice&) const = default;
};

class AudioDeviceList {
public:
    virtual ~AudioDeviceList() = default;

    // Every output, then every input, each in the server's order. Inputs that only monitor an output
    // are left out. None when the server cannot be reached.
    virtual std::optional<QList<AudioDevice>> devices() = 0;
    // Name of the default device of a direction; none when the server cannot be reached or has none.
    virtual std::optional<QString> defaultDevice(AudioDirection direction) = 0;
    // Makes the device with `name` the user's default of its direction; false when that failed.
    virtual bool setDefaultDevice(AudioDirection direction, const QString& name) = 0;

    static AudioDeviceList& shared();
    // Tests install a fake; nullptr restores the sound-server back end.
    static void setShared(AudioDeviceList* list);
};

// Talks to the sound server named by PULSE_SERVER (or the user's default one). Each call opens its own
// short connection, so any thread may call; every call gives up after kCallTimeout.
class PulseAudioDeviceList final : public AudioDeviceList {
public:
    static constexpr int kCallTimeoutMs = 3000;

    // `server` as PULSE_SERVER would name it; the environment's when empty.
    explicit PulseAudioDeviceList(QString server = {});
    std::optional<QList<AudioDevice>> devices() override;
    std::optional<QString> defaultDevice(AudioDirection direction) override;
    bool setDefaultDevice(AudioDirection direction, const QString& name) override;

private:
    QString server_;
};

// A device list held in memory; setDefaultDevice() accepts only names it holds.
class FakeAudioDeviceList final : public AudioDeviceList {
public:
    std::optional<QList<AudioDevice>> devices() override;
    std::optional<QString> defaultDevice(AudioDirection direction) override;
    bool setDefaultDevice(AudioDirection direction, const QString& name) override;

    // Appends a device with the next index of its direction.
    void add(const QString& name, const QString& description, AudioDirection direction);
    void remove(const QString& name);
    // A server that cannot be reached.
    bool reachable = true;
    std::optional<QString> defaultOutput;
    std::optional<QString> defaultInput;
    int setDefaultCalls = 0;

private:
    QList<AudioDevice> devices_;
    quint32 nextIndex_[2] = {0, 0};
};

} // namespace lc
