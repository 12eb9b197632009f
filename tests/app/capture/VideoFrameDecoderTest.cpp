#include "app/capture/VideoFrameDecoder.h"

#include "MediaTestUtil.h"
#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace lc {
namespace {

struct Picture {
    QByteArray md5;
    qint64 timeUs = 0;
    int width = 0;
    int height = 0;
};

class RecordingDelegate : public VideoFrameDecoderDelegate {
public:
    void displayDecodedFrame(const PixelBuffer& image, qint64 presentationTimeUs) override
    {
        pictures.push_back({test::pictureMd5(image), presentationTimeUs, image.width(), image.height()});
    }
    std::vector<Picture> pictures;
};

QByteArray toThreeByteStartCodes(const QByteArray& data)
{
    QByteArray out;
    for (QByteArray unit : test::splitNalUnits(data)) {
        if (unit.startsWith(QByteArray("\x00\x00\x00\x01", 4)))
            unit.remove(0, 1);
        out += unit;
    }
    return out;
}

struct StreamCase {
    const char* name;
    QStringList encoderArguments;
    QString size;
    bool threeByteStartCodes;
    int slicesPerPicture;
};

int threadsOfThisProcess()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class RealStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(RealStreamTest, DecodesEveryPictureAsItsAccessUnitArrives)
{
    const StreamCase& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString made = dir.filePath("made.h264");
    ASSERT_TRUE(test::ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=" + row.size + ":rate=30", "-frames:v",
                                         "48", "-pix_fmt", "yuv420p", "-c:v", "libx264"}
                             + row.encoderArguments + QStringList{"-f", "h264", made}));
    QByteArray stream = test::readFile(made);
    const QString path = dir.filePath("stream.h264");
    if (row.threeByteStartCodes)
        stream = toThreeByteStartCodes(stream);
    ASSERT_TRUE(test::writeFile(path, stream));
    const std::vector<QByteArray> expected = test::frameMd5s(path);
    ASSERT_EQ(expected.size(), 48u);

    auto delegate = std::make_shared<RecordingDelegate>();
    VideoFrameDecoder decoder;
    decoder.setDelegate(delegate);
    const std::vector<QByteArray> accessUnits = test::splitAccessUnits(stream);
    ASSERT_EQ(accessUnits.size(), expected.size());
    const int threadsBefore = threadsOfThisProcess();
    for (size_t i = 0; i < accessUnits.size(); ++i) {
        decoder.feed(accessUnits[i]);
        if (i == 0) {
            // Slice threads share out a picture's slices: a picture of one slice starts none.
            const int started = threadsOfThisProcess() - threadsBefore;
            if (row.slicesPerPicture == 1) {
                EXPECT_EQ(started, 0);
            } else if (std::thread::hardware_concurrency() > 1) {
                EXPECT_GT(started, 0);
            }
        }
        // one picture per message, out before the call returned
        ASSERT_EQ(delegate->pictures.size(), i + 1) << "access unit " << i;
    }
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(delegate->pictures[i].md5, expected[i]) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RealStreamTest,
    testing::Values(StreamCase{"Baseline", {"-profile:v", "baseline"}, "320x240", false, 1},
                    StreamCase{"FourSlicesPerPicture", {"-profile:v", "baseline", "-x264-params", "slices=4"}, "320x240", false, 4},
                    StreamCase{"ZeroLatencySlicedThreads", {"-profile:v", "baseline", "-tune", "zerolatency", "-threads", "4"}, "640x360", false, 4},
                    StreamCase{"MainCabacKeyEvery10", {"-profile:v", "main", "-bf", "0", "-g", "10"}, "352x288", false, 1},
                    StreamCase{"ThreeByteStartCodesOnly", {"-profile:v", "baseline", "-x264-params", "slices=2"}, "320x240", true, 2}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

class KeepingDelegate : public VideoFrameDecoderDelegate {
public:
    void displayDecodedFrame(const PixelBuffer& image, qint64) override { kept.push_back(image); }
    std::vector<PixelBuffer> kept;
};

// Pictures come out without a copy, as views of the decoder's frames: one a delegate keeps must still
// show its own frame after many more were decoded, and writing into it must touch no other picture.
TEST(DecodedPictureTest, KeptPicturesStayIntactAndWritingIntoOneCopiesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("s.h264");
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-frames:v", "60", "-pix_fmt",
                              "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "30", "-f", "h264", path}));
    const std::vector<QByteArray> expected = test::frameMd5s(path);
    ASSERT_EQ(expected.size(), 60u);

    auto delegate = std::make_shared<KeepingDelegate>();
    VideoFrameDecoder decoder;
    decoder.setDelegate(delegate);
    for (const QByteArray& unit : test::splitAccessUnits(test::readFile(path)))
        decoder.feed(unit);
    ASSERT_EQ(delegate->kept.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(test::pictureMd5(delegate->kept[i]), expected[i]) << "picture " << i;

    struct Row {
        size_t picture;
        int plane;
    };
    const Row rows[] = {{0, 0}, {1, 1}, {29, 2}, {59, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.picture);
        const PixelBuffer other = delegate->kept[row.picture]; // shares the decoder's frame
        PixelBuffer& written = delegate->kept[row.picture];
        uint8_t* pixels = written.mutablePlane(row.plane);
        ASSERT_NE(pixels, nullptr);
        EXPECT_NE(pixels, other.plane(row.plane));
        EXPECT_EQ(test::pictureMd5(written), expected[row.picture]); // the copy starts as the picture
        pixels[0] ^= 0xFF;
        EXPECT_NE(test::pictureMd5(written), expected[row.picture]);
        EXPECT_EQ(test::pictureMd5(other), expected[row.picture]);
        EXPECT_EQ(written.mutablePlane(row.plane), pixels); // copied once only
    }
    // The next picture of the stream still decodes the same after the writes.
    decoder.feed(test::splitAccessUnits(test::readFile(path)).front());
    EXPECT_EQ(test::pictureMd5(delegate->kept.back()), expected.front());
}

// Pieces of one real key frame, to build the messages of the acceptance rules.
class DecoderRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("s.h264");
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-frames:v", "3", "-c:v",
                                  "libx264", "-profile:v", "baseline", "-bf", "0", "-f", "h264", path}));
        const QByteArray stream = test::readFile(path);
        for (const QByteArray& unit : test::splitNalUnits(stream)) {
            QByteArray four = unit.startsWith(QByteArray("\x00\x00\x01", 3)) ? QByteArray(1, '\0') + unit : unit;
            const int type = four[4] & 0x1F;
            if (type == 7 && sps.isEmpty())
                sps = four;
            else if (type == 8 && pps.isEmpty())
                pps = four;
            else if (type == 6 && sei.isEmpty())
                sei = four;
            else if (type == 5 && idr.isEmpty())
                idr = four;
            else if (type == 1 && slice.isEmpty())
                slice = four;
        }
        ASSERT_FALSE(sps.isEmpty() || pps.isEmpty() || sei.isEmpty() || idr.isEmpty() || slice.isEmpty());
        decoder.setDelegate(delegate);
    }

    QTemporaryDir dir;
    QByteArray sps, pps, sei, idr, slice;
    const QByteArray aud = QByteArray("\x00\x00\x00\x01\x09\xf0", 6);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    VideoFrameDecoder decoder;
};

TEST_F(DecoderRulesTest, KeyFrameMessageBuildsTheSessionAndStampsThePictureWithTheClock)
{
    test::ManualClockScope clock;
    clock.clock.advance(std::chrono::milliseconds(4321));
    decoder.feed(sps + pps + idr);
    EXPECT_TRUE(decoder.formatDesc().has_value());
    EXPECT_TRUE(decoder.hasDecompressionSession());
    ASSERT_EQ(delegate->pictures.size(), 1u);
    EXPECT_EQ(delegate->pictures[0].timeUs, 4321000);
    EXPECT_EQ(delegate->pictures[0].width, 160);
    decoder.feed(slice);
    EXPECT_EQ(delegate->pictures.size(), 2u);
}

TEST_F(DecoderRulesTest, MessagesThatCannotStartDecodingAreIgnored)
{
    struct Row {
        const char* name;
        QByteArray message;
    };
    const std::vector<Row> rows = {
        {"seven bytes", sps.left(7)},
        {"slice before any parameter sets", idr},
        {"parameter sets with the PPS last", sps + pps},
        {"access unit delimiter in front", aud + sps + pps + idr},
        {"SEI in front", sei + sps + pps + idr},
        {"SEI between SPS and PPS", sps + sei + pps + idr},
        {"SPS alone", sps},
    };
    for (const Row& row : rows) {
        decoder.feed(row.message);
        EXPECT_FALSE(decoder.formatDesc().has_value()) << row.name;
        EXPECT_TRUE(delegate->pictures.empty()) << row.name;
    }
    decoder.feed(idr); // the parameter sets of an earlier message are not kept
    EXPECT_TRUE(delegate->pictures.empty());
}

TEST_F(DecoderRulesTest, LeadingUnitsAreSkippedOnceParameterSetsExist)
{
    decoder.feed(sps + pps + idr);
    test::LogCapture log;
    decoder.feed(aud + sps + pps + idr);
    EXPECT_TRUE(log.contains("===== : [9, 240]")); // the skipped delimiter, header byte included
    decoder.feed(sei + slice);
    EXPECT_EQ(delegate->pictures.size(), 3u);
}

TEST_F(DecoderRulesTest, RepeatedParameterSetsRebuildWithoutLoss)
{
    for (int i = 0; i < 5; ++i)
        decoder.feed(sps + pps + idr);
    EXPECT_EQ(delegate->pictures.size(), 5u);
    EXPECT_EQ(delegate->pictures[0].md5, delegate->pictures[4].md5);
}

TEST_F(DecoderRulesTest, BadParameterSetsAndBadSlicesAreReported)
{
    test::LogCapture log;
    // seq_parameter_set_id 39: out of range
    QByteArray brokenSps = sps.left(8) + QByteArray("\x05\x10\xaa\xbb\xcc\xdd\xee", 7);
    decoder.feed(brokenSps + pps + idr);
    EXPECT_TRUE(log.contains("===== ===== Failed to create decompressionSession"));
    EXPECT_FALSE(decoder.hasDecompressionSession());
    EXPECT_TRUE(delegate->pictures.empty());

    decoder.feed(QByteArray("\x00\x00\x00\x01\x67\x42", 6) + pps + idr); // too short to be an SPS
    EXPECT_TRUE(log.contains("===== ===== Failed to create formatDesc"));
    EXPECT_FALSE(decoder.formatDesc().has_value());

    decoder.feed(sps + pps + idr);
    ASSERT_EQ(delegate->pictures.size(), 1u);
    decoder.feed(QByteArray("\x00\x00\x00\x01\x41", 5) + QByteArray(12, '\0'));
    EXPECT_TRUE(log.contains("===== Failed to decompress. VT Error "));
    EXPECT_EQ(delegate->pictures.size(), 1u);
}

TEST_F(DecoderRulesTest, PicturesAreDroppedOnceTheDelegateIsGone)
{
    decoder.feed(sps + pps + idr);
    delegate.reset();
    decoder.feed(slice); // decodes, nobody to tell
    EXPECT_TRUE(decoder.hasDecompressionSession());
}

} // namespace
} // namespace lc
