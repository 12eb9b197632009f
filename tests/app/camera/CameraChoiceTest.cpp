// The rules of the camera list and of the capture debug window's fields, as tables.

#include "app/capture/CameraList.h"
#include "app/capture/CaptureDebugParameters.h"
#include "app/core/CaptureSettings.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

CameraDevice camera(const char* name, const char* id)
{
    return {QString::fromLatin1(id), QString::fromUtf8(name)};
}

struct ListingCase {
    const char* what;
    std::vector<CameraDevice> devices;
    QString selected;
    QStringList names;
    bool found;
    QString captureId; // empty: nothing to capture
};

TEST(CameraListing, LeavesOutTheOwnVirtualCameraAndChoosesWhatACaptureOpens)
{
    const CameraDevice own = camera("Lumacaster 2 Camera", "lumacaster2_camera");
    const CameraDevice a = camera("Desk Camera", "desk");
    const CameraDevice b = camera("Room Camera", "room");
    const CameraDevice a2 = camera("Desk Camera", "desk2");
    const std::vector<ListingCase> cases{
        {"nothing plugged in", {}, "Desk Camera", {}, false, ""},
        {"only the own camera", {own}, "", {}, false, ""},
        {"own first: never the default", {own, a, b}, "", {"Desk Camera", "Room Camera"}, false, "desk"},
        {"chosen one captured", {a, own, b}, "Room Camera", {"Desk Camera", "Room Camera"}, true, "room"},
        {"chosen one gone: the first", {a, b}, "Old Camera", {"Desk Camera", "Room Camera"}, false, "desk"},
        {"letter case counts", {a, b}, "room camera", {"Desk Camera", "Room Camera"}, false, "desk"},
        {"two of one name: both listed, the last captured", {a, b, a2}, "Desk Camera",
         {"Desk Camera", "Room Camera", "Desk Camera"}, true, "desk2"},
        {"the own camera cannot be chosen", {own, a}, "Lumacaster 2 Camera", {"Desk Camera"}, false, "desk"},
    };
    for (const ListingCase& c : cases) {
        const CameraListing listing = CameraListing::of(c.devices, c.selected);
        EXPECT_EQ(listing.names, c.names) << c.what;
        EXPECT_EQ(listing.selectedFound, c.found) << c.what;
        EXPECT_EQ(listing.capture ? listing.capture->id : QString(), c.captureId) << c.what;
    }
}

struct ParameterCase {
    const char* what;
    const char* scale;
    const char* fps;
    const char* maximum;
    const char* minimum;
    CaptureDebugParameters expected;
};

TEST(CaptureDebugParameters, ReadsEachFieldWholeAndFallsBackWhereTheCaptureCouldNotUseIt)
{
    const std::vector<ParameterCase> cases{
        {"the start values", "1.0", "30", "8000000", "1000000", {1.0, 30, 8'000'000, 1'000'000}},
        {"half the size", "0.5", "15", "4000000", "500000", {0.5, 15, 4'000'000, 500'000}},
        {"empty fields", "", "", "", "", {1.0, 20, 3'000'000, 3'000'000}},
        {"letters", "big", "fast", "lots", "few", {1.0, 20, 3'000'000, 3'000'000}},
        {"a blank before the number", " 0.5", " 25", " 9", "9 ", {1.0, 20, 3'000'000, 3'000'000}},
        {"a sign", "+0.5", "+25", "+9", "-9", {0.5, 25, 9, 9}},
        {"a minimum above the maximum", "1.0", "30", "1000000", "8000000", {1.0, 30, 1'000'000, 1'000'000}},
        {"a minimum above the maximum's fallback", "1.0", "30", "", "8000000", {1.0, 30, 3'000'000, 3'000'000}},
        {"a scale the capture cannot use", "nan", "0", "0", "1", {1.0, 20, 3'000'000, 1}},
        {"too large", "inf", "241", "4294967296", "99999999999999999999", {1.0, 20, 3'000'000, 3'000'000}},
        {"the largest usable", "4", "240", "2147483647", "1", {4.0, 240, 2'147'483'647, 1}},
        {"a decimal frame rate", "-1", "29.97", "1e6", "0x10", {1.0, 20, 3'000'000, 3'000'000}},
    };
    for (const ParameterCase& c : cases) {
        const CaptureDebugParameters parsed = CaptureDebugParameters::parse(
            QString::fromLatin1(c.scale), QString::fromLatin1(c.fps), QString::fromLatin1(c.maximum), QString::fromLatin1(c.minimum));
        EXPECT_EQ(parsed, c.expected) << c.what << ": " << parsed.captureScale << " " << parsed.captureFPS << " "
                                      << parsed.maximumBitrate << " " << parsed.minimumBitrate;
    }
}

TEST(CaptureDebugParameters, ApplyingWritesTheSettingsAndAsksTheCaptureToFollow)
{
    resetCaptureSettings();
    int posted = 0;
    Observations observations;
    observations.add(QString::fromLatin1(kUpdateResolutionNotification), [&](const Notification&) { ++posted; },
                     Delivery::PostingThread);
    const CaptureDebugParameters unchanged = CaptureDebugParameters::current();
    EXPECT_EQ(unchanged, (CaptureDebugParameters{1.0, 30, 8'000'000, 1'000'000}));
    unchanged.apply();
    EXPECT_EQ(posted, 1);
    CaptureDebugParameters{0.5, 15, 2'000'000, 500'000}.apply();
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(captureScale.load(), 0.5);
    EXPECT_EQ(captureFPS.load(), 15);
    EXPECT_EQ(maximumBitrate.load(), 2'000'000);
    EXPECT_EQ(minimumBitrate.load(), 500'000);
    resetCaptureSettings();
}

} // namespace
} // namespace lc
