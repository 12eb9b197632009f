#pragma once

// An asynchronous sequence of screen samples: the producer end yields from any thread and finishes
// once (normally or with an error); the consumer asks for the next element on the main thread and
// gets it on the main queue. The buffer between them has no bound.

#include "platform/capture/CaptureTypes.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace lc {

class SampleStream {
public:
    struct End {
        std::optional<CaptureError> error; // none: finished normally
    };
    using Element = std::variant<CaptureSample, End>;
    using Handler = std::function<void(const Element&)>;

    // Producer end, any thread. Calls after the first finish change nothing.
    void yield(const CaptureSample& sample);
    void finish();
    void finish(const CaptureError& error);

    // Consumer end, main thread: `handler` runs on the main queue with the next sample, or with the
    // end once every buffered sample was taken. One request at a time.
    void next(Handler handler);

    bool isFinished() const;
    size_t buffered() const;

private:
    void finishWith(std::optional<CaptureError> error);
    // Called with the lock held: hands the next element to the waiting handler, if both exist.
    void dispatchLocked();

    mutable std::mutex mutex_;
    std::deque<CaptureSample> samples_;
    std::optional<End> end_;
    Handler waiting_;
};

} // namespace lc
