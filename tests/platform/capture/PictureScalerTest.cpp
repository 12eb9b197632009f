// The scaler writes the rows it is asked for and nothing beside them, at the picture's own size (where
// libswscale's converters work in blocks of pixels) and scaled, for widths of every remainder: each row of
// the caller's memory is followed by guard bytes that must come back untouched, and the last row by a
// whole guard row.

#include "platform/media/PictureScaler.h"
#include "platform/media/PixelBuffer.h"

#include <gtest/gtest.h>

#include <QSize>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace lc {
namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;

// A grey picture (Y 128, neutral chroma), which comes out as one grey in BGRX.
PixelBuffer greyPicture(int width, int height, PixelFormat format)
{
    PixelBuffer picture(width, height, format);
    for (int plane = 0; plane < picture.planeCount(); ++plane)
        for (int row = 0; row < picture.planeHeight(plane); ++row)
            std::fill_n(picture.mutablePlane(plane) + std::ptrdiff_t(row) * picture.stride(plane),
                        picture.planeWidthBytes(plane), uint8_t(128));
    return picture;
}

TEST(PictureScaler, WritesOnlyTheRowsItIsGiven)
{
    struct Case {
        QSize picture;
        QSize target;
        PixelFormat format;
    };
    const Case cases[] = {
        {{360, 640}, {360, 640}, PixelFormat::I420}, // a portrait phone video at its own size
        {{640, 360}, {640, 360}, PixelFormat::I420},
        {{2, 2}, {2, 2}, PixelFormat::I420},
        {{362, 202}, {362, 202}, PixelFormat::NV12},
        {{1920, 1080}, {957, 538}, PixelFormat::I420},
        {{1920, 1080}, {1, 1}, PixelFormat::I420},
        {{360, 640}, {181, 321}, PixelFormat::I420},
        {{33, 17}, {33, 17}, PixelFormat::BGRA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " to " << c.target.width()
                                        << "x" << c.target.height());
        const int stride = c.target.width() * 4 + kGuardBytes;
        std::vector<uint8_t> memory(std::size_t(stride) * std::size_t(c.target.height() + 1), kGuard);
        PictureScaler scaler;
        ASSERT_TRUE(scaler.scaleToBGRX(greyPicture(c.picture.width(), c.picture.height(), c.format), memory.data(),
                                       stride, c.target.width(), c.target.height()));
        bool guardsKept = true;
        bool rowsWritten = true;
        for (int row = 0; row <= c.target.height(); ++row) {
            const uint8_t* line = memory.data() + std::ptrdiff_t(row) * stride;
            const int written = row < c.target.height() ? c.target.width() * 4 : 0;
            for (int byte = 0; byte < stride; ++byte) {
                if (byte >= written)
                    guardsKept = guardsKept && line[byte] == kGuard;
                else if (byte % 4 != 3)
                    rowsWritten = rowsWritten && std::abs(int(line[byte]) - 128) <= 8;
            }
        }
        EXPECT_TRUE(guardsKept);
        EXPECT_TRUE(rowsWritten);
    }
}

} // namespace
} // namespace lc
