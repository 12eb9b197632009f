#pragma once

// The GStreamer elements a peer connection may need, checked before anything is built: a missing
// plug-in is then named at once, with the package that brings it, instead of failing in the middle
// of a negotiation. No GStreamer types here, so tests can hide elements.

#include "platform/webrtc/WebRTCTypes.h"

#include <functional>
#include <optional>
#include <vector>

namespace lc {

class GstElementCheck {
public:
    struct Element {
        QString factory;
        QString package; // empty when not one of ours (a custom audio source)
        bool operator==(const Element&) const = default;
    };

    // Every element a connection may use: webrtcbin and its transport, each codec's encoder,
    // payloader, depayloader and decoder, and the first element of the audio source description.
    static std::vector<Element> requiredElements(const QString& audioSourceDescription);

    // The first required element the registry lacks, as a failure naming it.
    static std::optional<PeerConnectionFailure> findMissing(const QString& audioSourceDescription);

    // Says whether an element factory exists. Tests install one to hide elements; an empty function
    // restores the registry.
    using Lookup = std::function<bool(const QString& factory)>;
    static void setLookup(Lookup lookup);
    static bool registryHas(const QString& factory);
};

} // namespace lc
