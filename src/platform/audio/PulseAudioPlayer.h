#pragma once

// Plays blocks of interleaved 32-bit float PCM into one sound-server output, in the order they are
// scheduled, each block's completion reported once the server has taken all of it. The stream asks for a
// short server buffer (kTargetLatencyUs), so a block is heard soon after its completion. The sound goes
// to the output named at start (the server's default when empty). Talks to the server named by
// PULSE_SERVER (or the user's default one) from a thread of its own.
//
// AudioDeviceWatcher reports changes of the server's outputs, inputs and defaults.

#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace lc {

class PulseAudioPlayer {
public:
    static constexpr unsigned kTargetLatencyUs = 30000;

    struct Format {
        int sampleRate = 48000;
        int channels = 2;
    };

    PulseAudioPlayer();
    ~PulseAudioPlayer();
    PulseAudioPlayer(const PulseAudioPlayer&) = delete;
    PulseAudioPlayer& operator=(const PulseAudioPlayer&) = delete;

    // Connects to the server and opens a playback stream on `sinkName` (the default output when empty);
    // waits until it plays or failed (at most 3 s). False, with `error`, when it did not start.
    bool start(const QString& sinkName, Format format, QString* error = nullptr);
    // Ends the stream; blocks not yet taken are dropped without their completions. No completion runs or
    // follows once this returns.
    void stop();
    bool isPlaying() const;
    // The output the stream plays into, as the server names it (empty before it plays).
    QString sinkName() const;

    // Queues one block (a whole number of frames) behind the earlier ones; `done` runs on the player's
    // thread once the server has taken the block. Ignored while not playing.
    void schedule(std::vector<float> samples, std::function<void()> done = {});

private:
    struct Loop;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

class AudioDeviceWatcher {
public:
    // Called on the watcher's thread after an output or input came or went or a default changed.
    using Changed = std::function<void()>;

    AudioDeviceWatcher();
    ~AudioDeviceWatcher();
    AudioDeviceWatcher(const AudioDeviceWatcher&) = delete;
    AudioDeviceWatcher& operator=(const AudioDeviceWatcher&) = delete;

    // Starts watching; a second start while watching is ignored. False when the server cannot be reached.
    bool start(Changed changed);
    // No call of `changed` runs or follows once this returns.
    void stop();
    bool isWatching() const { return thread_.joinable(); }

private:
    struct Loop;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

} // namespace lc
