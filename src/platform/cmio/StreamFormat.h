#pragma once

// One format a stream offers: its description and the frame durations it allows.

#include "platform/cmio/FormatDescription.h"
#include "platform/cmio/MediaTime.h"

#include <variant>
#include <vector>

namespace lc::cmio {

struct StreamFormat {
    std::variant<VideoFormatDescription, AudioFormatDescription> formatDescription;
    MediaTime maxFrameDuration;
    MediaTime minFrameDuration;
    std::vector<MediaTime> validFrameDurations;
};

} // namespace lc::cmio
