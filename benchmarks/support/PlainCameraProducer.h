#pragma once

// The reference camera of the virtual camera benchmarks: the least a libpipewire camera producer does per
// frame. A driver node ("Video/Source", BGRx) that copies one frame into each buffer it sends.

#include <pipewire/pipewire.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lc::bench {

class PlainCameraProducer {
public:
    // `frames` are sent in turn by send(); a producer with fresh frames cycles through several (one frame
    // would stay in the cache).
    PlainCameraProducer(const std::string& nodeName, int width, int height, std::vector<std::vector<std::uint8_t>> frames = {});
    ~PlainCameraProducer();
    PlainCameraProducer(const PlainCameraProducer&) = delete;
    PlainCameraProducer& operator=(const PlainCameraProducer&) = delete;

    bool isStreaming() const { return streaming_.load(); }
    // One frame: waits until the last one went out (50 ms at most), then sends the next of `frames`.
    void send();
    // The same with this frame (width x height BGRx), copied now.
    void send(const std::uint8_t* frame, std::size_t size);

private:
    static void onState(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onParam(void* data, std::uint32_t id, const spa_pod* param);
    static void onProcess(void* data);
    void trigger();

    const int width_;
    const int height_;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::size_t next_ = 0;
    std::vector<std::uint8_t> given_; // a frame handed to send(frame, size), sent before the cycle's next
    bool hasGiven_ = false;
    pw_thread_loop* loop_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::atomic<bool> streaming_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    bool pending_ = false;
};

} // namespace lc::bench
