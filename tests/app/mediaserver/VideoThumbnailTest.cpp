// The first picture of a video against ffmpeg's own first frame, for the shapes phones and odd encoders
// make: portrait and landscape, turned by the track's display matrix, odd widths and heights, one pixel.
// Each is judged whole: its size and every pixel against what ffmpeg decodes and turns upright, and its
// length against ffprobe's.

#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/VideoThumbnail.h"
#include "MediaTestUtil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

namespace lc {
namespace {

struct Shape {
    const char* file;
    const char* stored; // width:height as encoded
    const char* codec;
    const char* pixelFormat;
    int rotation;       // the display matrix's clockwise turn, 0 for none
    QSize upright;
};

// A blue picture with a red band across the top third of what was filmed: a wrong turn moves the band.
const Shape kShapes[] = {
    {"portrait.mp4", "360:640", "libx264", "yuv420p", 0, {360, 640}},
    {"landscape.mp4", "640:360", "libx264", "yuv420p", 0, {640, 360}},
    {"portrait-by-matrix.mp4", "640:360", "libx264", "yuv420p", 90, {360, 640}},
    {"turned-left.mp4", "640:360", "libx264", "yuv420p", 270, {360, 640}},
    {"upside-down.mp4", "640:360", "libx264", "yuv420p", 180, {640, 360}},
    {"odd-width.mp4", "361:203", "libx264", "yuv444p", 0, {361, 203}},
    {"odd-portrait.mp4", "203:361", "libx264", "yuv444p", 90, {361, 203}},
    {"odd-both.mkv", "361:641", "ffv1", "yuv420p", 0, {361, 641}},
    {"two-pixels.mp4", "2:2", "libx264", "yuv420p", 0, {2, 2}},
    {"one-pixel.mp4", "1:1", "libx264", "yuv444p", 0, {1, 1}},
    {"one-pixel.mov", "1:1", "png", "rgb24", 0, {1, 1}},
};

class VideoThumbnail : public testing::Test {
protected:
    QString make(const Shape& shape)
    {
        const QString path = dir_.filePath(QString::fromLatin1(shape.file));
        // The display matrix is written when the stream is copied into its container, as a phone's file has it.
        const QString encoded = shape.rotation != 0 ? dir_.filePath(QStringLiteral("stored-") + QString::fromLatin1(shape.file)) : path;
        EXPECT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x64:d=1:r=5", "-vf",
                                  QStringLiteral("scale=%1,format=rgb24,drawbox=x=0:y=0:w=iw:h=ih/3:color=red:t=fill")
                                      .arg(QString::fromLatin1(shape.stored)),
                                  "-c:v", QString::fromLatin1(shape.codec), "-pix_fmt", QString::fromLatin1(shape.pixelFormat),
                                  encoded}))
            << shape.file;
        if (shape.rotation != 0) {
            EXPECT_TRUE(test::ffmpeg({"-i", encoded, "-c", "copy", "-metadata:s:v:0",
                                      QStringLiteral("rotate=%1").arg(shape.rotation), path}))
                << shape.file;
        }
        return path;
    }

    // ffmpeg's first frame, turned upright as its players show it, in the thumbnail's memory layout.
    static QImage ffmpegFrame(const QString& path, QSize size)
    {
        bool ok = false;
        const QByteArray bytes = test::runTool("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-frames:v", "1",
                                                          "-f", "rawvideo", "-pix_fmt", "bgra", "-"},
                                               &ok);
        if (!ok || bytes.size() != qsizetype(size.width()) * size.height() * 4)
            return {};
        QImage image(size, QImage::Format_RGB32);
        for (int row = 0; row < size.height(); ++row)
            std::memcpy(image.scanLine(row), bytes.constData() + qsizetype(row) * size.width() * 4, size.width() * 4);
        return image;
    }

    // How far the two pictures are apart on average, per colour channel of a pixel.
    static double meanDifference(const QImage& a, const QImage& b)
    {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (3.0 * a.width() * a.height());
    }

    QTemporaryDir dir_;
};

TEST_F(VideoThumbnail, EveryShapeComesOutUprightAsFfmpegShowsIt)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.file);
        const QString path = make(shape);
        const QImage picture = firstVideoFrame(path);
        ASSERT_EQ(picture.size(), shape.upright);
        const QImage expected = ffmpegFrame(path, shape.upright);
        ASSERT_FALSE(expected.isNull());
        // Both convert the same decoded planes; they round and filter the colours a little differently
        // (most where the band meets the blue), but a band turned elsewhere differs by far more.
        EXPECT_LE(meanDifference(picture, expected), 8.0);
        const QPoint middle(shape.upright.width() / 2, shape.upright.height() / 2);
        EXPECT_EQ(qBlue(picture.pixel(middle)) > qRed(picture.pixel(middle)),
                  qBlue(expected.pixel(middle)) > qRed(expected.pixel(middle)));
        // The registry's stand-in is for files without a picture only.
        EXPECT_EQ(DlnaMediaManager::shared().videoThumbnail(path).size(), shape.upright);
        // The length, as ffprobe reads the container's.
        const double probed = test::runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                        "csv=p=0", path})
                                  .trimmed()
                                  .toDouble();
        ASSERT_GT(probed, 0);
        const std::optional<double> length = DlnaMediaManager::shared().videoLengthMs(path);
        ASSERT_TRUE(length.has_value());
        EXPECT_NEAR(*length, probed * 1000, 1);
    }
    DlnaMediaManager::shared().removeAllMedia();
}

TEST_F(VideoThumbnail, SeveralFilesDecodeAtOnce)
{
    // A cast window shows its thumbnail while the play list makes those of every entry on another thread.
    std::vector<QString> paths;
    for (const Shape& shape : kShapes)
        paths.push_back(make(shape));
    std::vector<std::future<std::vector<QSize>>> rounds;
    for (int thread = 0; thread < 4; ++thread)
        rounds.push_back(std::async(std::launch::async, [&paths, thread] {
            std::vector<QSize> sizes;
            for (std::size_t i = 0; i < paths.size(); ++i)
                sizes.push_back(firstVideoFrame(paths[(i + std::size_t(thread)) % paths.size()]).size());
            return sizes;
        }));
    for (int thread = 0; thread < 4; ++thread) {
        const std::vector<QSize> sizes = rounds[std::size_t(thread)].get();
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(sizes[i], kShapes[(i + std::size_t(thread)) % paths.size()].upright) << thread << " " << i;
    }
}

} // namespace
} // namespace lc
