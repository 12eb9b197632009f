#pragma once

// The four capture settings as the capture debug window's fields give them: each field is read whole
// (surrounding blanks make it unreadable) and an unreadable field gives its fallback, as does a value
// the capture cannot use (a scale that is not finite, not positive or above the largest, a frame rate
// outside 1..240, a bitrate below one bit a second or beyond 32 bits). A minimum bitrate above the
// maximum comes down to the maximum: the encoder cannot be held above its own ceiling.

#include <QString>

namespace lc {

struct CaptureDebugParameters {
    static constexpr double kScaleFallback = 1.0;
    static constexpr int kFPSFallback = 20;
    static constexpr int kBitrateFallback = 3'000'000;

    double captureScale = kScaleFallback;
    int captureFPS = kFPSFallback;
    int maximumBitrate = kBitrateFallback;
    int minimumBitrate = kBitrateFallback;

    static CaptureDebugParameters parse(const QString& scale, const QString& fps, const QString& maximumBitrate,
                                        const QString& minimumBitrate);
    // The process-wide values as the fields show them.
    static CaptureDebugParameters current();
    // Writes them to the process-wide values and posts "updateResolution".
    void apply() const;

    bool operator==(const CaptureDebugParameters&) const = default;
};

} // namespace lc
