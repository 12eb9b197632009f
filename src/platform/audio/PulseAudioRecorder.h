#pragma once

// Records one sound-server source as 16-bit signed little-endian PCM at a fixed rate and channel
// count, handing the bytes to a handler on a thread of its own as they arrive. Used for the sound of
// a raw TCP cast: the monitor of the virtual speakers, which every program plays into while a screen
// cast runs. Talks to the server named by PULSE_SERVER (or the user's default one).

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace lc {

class PulseAudioRecorder {
public:
    using Handler = std::function<void(const QByteArray& pcm)>;

    struct Format {
        int sampleRate = 44100;
        int channels = 1;
    };

    PulseAudioRecorder();
    ~PulseAudioRecorder();
    PulseAudioRecorder(const PulseAudioRecorder&) = delete;
    PulseAudioRecorder& operator=(const PulseAudioRecorder&) = delete;

    // Starts recording `source` (a source name, e.g. "lumacaster2_speakers.monitor"); returns at once.
    // A second start while running is ignored. Failures are logged; nothing is delivered then.
    void start(const QString& source, Format format, Handler handler);
    // No handler call runs or follows once this returns.
    void stop();
    bool isRunning() const { return thread_.joinable(); }

private:
    struct Loop;
    void run(QString source, Format format, Handler handler);

    std::thread thread_;
    std::shared_ptr<Loop> loop_;
};

} // namespace lc
