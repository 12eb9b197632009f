#pragma once

// Publishes the loopback as two PipeWire nodes, "Lumacaster 2 Speakers" (Audio/Sink) and
// "Lumacaster 2 Microphone" (Audio/Source), drives the engine from their process callbacks, and
// connects again whenever PipeWire goes away and comes back.
//
// The microphone runs only when the speakers have run (they trigger it), and both sit in one node group,
// so the graph starts and pauses them together. Now and then PipeWire leaves one of them paused while the
// other streams (a pause that crossed a start while links were being made): a microphone with a reader
// would then give nothing at all. A node left behind like that is made inactive and active again, which
// has the graph start it anew.

#include "audio-driver/host/LoopbackEngine.h"

#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/utils/hook.h>

#include <atomic>

#include <string>

namespace lc::audiohost {

class PipeWireDevices {
public:
    PipeWireDevices(LoopbackEngine& engine, DriverModule& speakers, DriverModule& microphone);
    ~PipeWireDevices();
    PipeWireDevices(const PipeWireDevices&) = delete;
    PipeWireDevices& operator=(const PipeWireDevices&) = delete;

    // Runs until requestStop(); returns the exit status.
    int run();
    // Any thread (the host's signal thread): run() ends at its loop's next turn.
    void requestStop();

    static constexpr const char* kSpeakersNodeName = "lumacaster2_speakers";
    static constexpr const char* kMicrophoneNodeName = "lumacaster2_microphone";

private:
    struct Node {
        PipeWireDevices* owner = nullptr;
        DriverModule* driver = nullptr;
        const char* nodeName = nullptr;
        bool isSink = false;
        pw_stream* stream = nullptr;
        spa_hook listener{};
        bool announced = false;
        bool streaming = false;
        // The graph's position of the current cycle: the same for every node of the cycle.
        std::atomic<spa_io_position*> position{nullptr};
    };

    bool connect();
    void disconnect();
    void scheduleReconnect();
    bool createNode(Node& node);
    void performChanges();

    static void onCoreError(void* data, uint32_t id, int seq, int res, const char* message);
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onProcess(void* data);
    // One node's part of a graph cycle: the speakers store what they got, the microphone gives it.
    static void process(Node& node);
    static void onIoChanged(void* data, uint32_t id, void* area, uint32_t size);
    static void onReconnectTimer(void* data, uint64_t expirations);
    // Checks, a while after a node's state changed, that both nodes stream or neither does.
    void scheduleTogetherCheck(int delayMs);
    static void onTogetherCheck(void* data, uint64_t expirations);
    static void onStopRequested(void* data, uint64_t count);
    static void onSoundChanged(void* data, uint64_t count);
    static void onChangeRequested(void* data, uint64_t count);

    LoopbackEngine& engine_;
    DriverModule& speakersDriver_;
    DriverModule& microphoneDriver_;
    pw_main_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    spa_source* reconnectTimer_ = nullptr;
    spa_source* togetherTimer_ = nullptr;
    spa_source* stopEvent_ = nullptr;
    spa_source* soundEvent_ = nullptr;
    spa_source* changeEvent_ = nullptr;
    Node speakers_;
    Node microphone_;
    bool lostConnection_ = false;
};

} // namespace lc::audiohost
