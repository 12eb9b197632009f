#include "platform/cmio/CameraStatus.h"

namespace lc::cmio {

const char* describe(CameraStatus status)
{
    switch (status) {
    case CameraStatus::ok:
        return "ok";
    case CameraStatus::badObject:
        return "no such object";
    case CameraStatus::unknownProperty:
        return "no such property";
    case CameraStatus::noValue:
        return "no value";
    case CameraStatus::notSettable:
        return "not settable";
    case CameraStatus::refused:
        return "refused";
    case CameraStatus::notPermitted:
        return "not permitted";
    case CameraStatus::notRunning:
        return "provider not running";
    case CameraStatus::unsupported:
        return "unsupported";
    case CameraStatus::timedOut:
        return "timed out";
    }
    return "unknown";
}

} // namespace lc::cmio
