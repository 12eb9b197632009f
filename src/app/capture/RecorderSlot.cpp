#include "app/capture/RecorderSlot.h"

namespace lc {

void RecorderSlot::replace(std::shared_ptr<ScreenRecorder> next, std::function<void()> done)
{
    auto previous = std::move(recorder_);
    recorder_ = std::move(next);
    if (!previous) {
        if (done)
            done();
        return;
    }
    // The old recorder stays alive until its stop has finished every step.
    previous->stop([previous, done] {
        if (done)
            done();
    });
}

} // namespace lc
