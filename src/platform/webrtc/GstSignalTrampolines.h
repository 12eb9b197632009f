#pragma once

// The C callbacks GStreamer calls (webrtcbin's signals, promise replies, bus messages) and the way
// back into C++. Signal handlers hold their target weakly: once it is gone they do nothing.

#include "platform/webrtc/GstRef.h"
#include "platform/webrtc/GstWebRTCEvents.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lc {

// A reply of nothing is success for the description setters; an interrupted promise is not.
struct GstPromiseReply {
    bool replied = false;
    const GstStructure* structure = nullptr; // owned by the promise
    std::optional<RtcError> error() const;
};

class GstSignalTrampolines {
public:
    // Connects webrtcbin's signals to `events`; gives the handler ids for disconnect().
    static std::vector<gulong> connect(GstElement* webrtc, const std::weak_ptr<GstWebRTCEvents>& events);
    static void disconnect(GstElement* webrtc, std::vector<gulong>& handlerIds);

    // A promise that runs `done` once, on the thread that answers or interrupts it.
    static GstPromiseRef promise(std::function<void(const GstPromiseReply&)> done);

    // Logs the pipeline's errors and warnings as they are posted.
    static void logBusMessages(GstElement* pipeline);
};

} // namespace lc
