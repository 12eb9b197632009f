// A video source hands on pictures no larger than its output format, either way round, keeping their
// shape; smaller pictures go on untouched.

#include "platform/webrtc/MediaStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace lc {
namespace {

struct FitCase {
    const char* what;
    QSize limit; // empty: no output format set
    QSize picture;
    QSize expected;
};

TEST(VideoSource, PicturesLargerThanTheOutputFormatAreScaledDownKeepingTheirShape)
{
    const std::vector<FitCase> cases{
        {"no output format", {}, {3840, 2160}, {3840, 2160}},
        {"smaller", {1920, 1080}, {1280, 720}, {1280, 720}},
        {"exactly the format", {1920, 1080}, {1920, 1080}, {1920, 1080}},
        {"4K at scale 1", {1920, 1080}, {3840, 2160}, {1920, 1080}},
        {"full HD at scale 0.5", {960, 540}, {1920, 1080}, {960, 540}},
        {"a 4:3 camera keeps its shape", {960, 540}, {1280, 960}, {720, 540}},
        {"portrait within the format turned", {1920, 1080}, {1080, 1920}, {1080, 1920}},
        {"portrait too tall", {960, 540}, {1080, 1920}, {540, 960}},
        {"an odd size comes out even", {640, 360}, {1000, 563}, {638, 360}},
    };
    for (const FitCase& c : cases) {
        VideoSource source;
        if (!c.limit.isEmpty())
            source.adaptOutputFormat(c.limit.width(), c.limit.height(), 15);
        PixelBuffer handed;
        source.setConsumer([&](const PixelBuffer& frame) { handed = frame; });
        PixelBuffer picture(c.picture.width(), c.picture.height(), PixelFormat::BGRA);
        picture.setTimestampUs(1234);
        source.pushFrame(picture);
        ASSERT_TRUE(handed.isValid()) << c.what;
        EXPECT_EQ(QSize(handed.width(), handed.height()), c.expected) << c.what;
        EXPECT_EQ(handed.timestampUs(), 1234) << c.what;
        EXPECT_EQ(source.frameRate(), c.limit.isEmpty() ? VideoSource::kDefaultFrameRate : 15) << c.what;
    }
}

TEST(VideoSource, AScaledPictureKeepsItsColours)
{
    VideoSource source;
    source.adaptOutputFormat(320, 180, 30);
    PixelBuffer handed;
    source.setConsumer([&](const PixelBuffer& frame) { handed = frame; });
    PixelBuffer picture(1280, 720, PixelFormat::BGRA);
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* row = picture.mutablePlane(0) + static_cast<std::ptrdiff_t>(y) * picture.stride(0);
        for (int x = 0; x < picture.width(); ++x) {
            row[4 * x + 0] = 0x20; // B
            row[4 * x + 1] = 0x40; // G
            row[4 * x + 2] = 0xe0; // R
            row[4 * x + 3] = 0xff;
        }
    }
    source.pushFrame(picture);
    ASSERT_EQ(QSize(handed.width(), handed.height()), QSize(320, 180));
    ASSERT_EQ(handed.format(), PixelFormat::BGRA);
    const uint8_t* centre = handed.plane(0) + 90 * handed.stride(0) + 4 * 160;
    EXPECT_NEAR(centre[0], 0x20, 4);
    EXPECT_NEAR(centre[1], 0x40, 4);
    EXPECT_NEAR(centre[2], 0xe0, 4);
}

} // namespace
} // namespace lc
