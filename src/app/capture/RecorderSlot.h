#pragma once

// Where a casting window keeps its screen recorder: a new recorder takes the place of the old one
// only after the old one has stopped, so that no capture, timer or stream is left running unowned.

#include "app/capture/ScreenRecorder.h"

#include <functional>
#include <memory>

namespace lc {

class RecorderSlot {
public:
    const std::shared_ptr<ScreenRecorder>& recorder() const { return recorder_; }
    // Stops the current recorder, then holds `next`; `done` runs on the main thread once it is held.
    void replace(std::shared_ptr<ScreenRecorder> next, std::function<void()> done = {});
    // Stops and drops the current recorder.
    void clear(std::function<void()> done = {}) { replace(nullptr, std::move(done)); }

private:
    std::shared_ptr<ScreenRecorder> recorder_;
};

} // namespace lc
