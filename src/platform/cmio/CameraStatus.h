#pragma once

// Outcome of a client's call into the camera framework.

namespace lc::cmio {

enum class CameraStatus {
    ok,
    badObject,       // no device or stream with that id
    unknownProperty, // the object has no such property
    noValue,         // the property exists but the provider gave no value
    notSettable,
    refused,         // the provider answered with an error
    notPermitted,    // the provider did not authorise this client
    notRunning,      // no provider, or the connection to it is gone
    unsupported,     // not offered by this transport
    timedOut,
};

const char* describe(CameraStatus status);

} // namespace lc::cmio
