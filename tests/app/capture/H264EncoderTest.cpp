#include "app/capture/H264Encoder.h"

#include "MediaTestUtil.h"
#include "TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <mutex>

namespace lc {
namespace {

const QByteArray kStartCode("\x00\x00\x00\x01", 4);

// A moving gradient, so that P frames carry something.
PixelBuffer movingPicture(int width, int height, int index, PixelFormat format = PixelFormat::I420)
{
    PixelBuffer picture(width, height, format);
    for (int plane = 0; plane < picture.planeCount(); ++plane)
        for (int y = 0; y < picture.planeHeight(plane); ++y)
            for (int x = 0; x < picture.planeWidthBytes(plane); ++x)
                picture.mutablePlane(plane)[y * picture.stride(plane) + x] =
                    static_cast<uint8_t>((x + 2 * y + 3 * index) * (plane + 1));
    return picture;
}

struct Recorder {
    std::mutex mutex;
    std::vector<QByteArray> units;
    H264Encoder::VideoOutput output()
    {
        return [this](const QByteArray& unit) {
            std::lock_guard lock(mutex);
            units.push_back(unit);
        };
    }
};

int nalType(const QByteArray& unit)
{
    return unit.size() > 4 ? unit[4] & 0x1F : -1;
}

QJsonObject probe(const QStringList& arguments)
{
    bool ok = false;
    const QByteArray json = test::runTool("ffprobe", QStringList{"-v", "error", "-of", "json"} + arguments, &ok);
    EXPECT_TRUE(ok);
    return QJsonDocument::fromJson(json).object();
}

TEST(H264EncoderTest, StreamIsBaselineWithParameterSetsBeforeEveryKeyFrame)
{
    Recorder recorder;
    auto encoder = H264Encoder::setUp(320, 240, recorder.output());
    encoder->waitForQueue();
    constexpr int kFrames = 260;
    for (int i = 0; i < kFrames; ++i)
        encoder->encode(movingPicture(320, 240, i));

    // SPS and PPS travel together right before a key frame; every other unit is one whole picture: its
    // slices (one per encoding thread) and nothing of another picture, so that a board decoding a unit
    // as a picture shows all of it.
    std::vector<int> keyFrames;
    int pictures = 0;
    for (size_t i = 0; i < recorder.units.size(); ++i) {
        const QByteArray& unit = recorder.units[i];
        ASSERT_TRUE(unit.startsWith(kStartCode)) << i;
        const std::vector<QByteArray> parts = test::splitNalUnits(unit);
        if (nalType(unit) == 7) {
            ASSERT_EQ(parts.size(), 2u);
            EXPECT_TRUE(parts[0].startsWith(kStartCode));
            EXPECT_TRUE(parts[1].startsWith(kStartCode));
            EXPECT_EQ(nalType(parts[1]), 8);
            ASSERT_LT(i + 1, recorder.units.size());
            bool idr = false;
            for (const QByteArray& part : test::splitNalUnits(recorder.units[i + 1]))
                idr = idr || nalType(part) == 5;
            EXPECT_TRUE(idr) << "parameter sets not followed by an IDR picture";
            continue;
        }
        int firstSlices = 0;
        int slices = 0;
        int type = -1;
        for (const QByteArray& part : parts) {
            const int partType = nalType(part);
            EXPECT_NE(partType, 7);
            EXPECT_NE(partType, 8);
            if (partType != 1 && partType != 5)
                continue;
            // first_mb_in_slice 0 is the bit string "1": the first bit after the header byte.
            const bool first = static_cast<uint8_t>(part[5]) & 0x80;
            EXPECT_EQ(first, slices == 0) << "unit " << i << ": slice " << slices;
            firstSlices += first ? 1 : 0;
            ++slices;
            type = partType;
        }
        ASSERT_EQ(firstSlices, 1) << "unit " << i << " holds " << firstSlices << " pictures";
        if (type == 5) {
            keyFrames.push_back(pictures);
            ASSERT_GT(i, 0u);
            EXPECT_EQ(nalType(recorder.units[i - 1]), 7) << "a key frame without its parameter sets before it";
        }
        ++pictures;
    }
    EXPECT_EQ(pictures, kFrames);
    ASSERT_FALSE(keyFrames.empty());
    EXPECT_EQ(keyFrames.front(), 0);
    for (size_t k = 1; k < keyFrames.size(); ++k)
        EXPECT_LE(keyFrames[k] - keyFrames[k - 1], 120);
    EXPECT_LE(kFrames - keyFrames.back(), 120);

    QTemporaryDir dir;
    const QString path = dir.filePath("sent.h264");
    QByteArray stream;
    for (const QByteArray& unit : recorder.units)
        stream += unit;
    ASSERT_TRUE(test::writeFile(path, stream));
    const QJsonObject streams = probe({"-show_streams", path});
    const QJsonObject video = streams["streams"].toArray().at(0).toObject();
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_TRUE(video["profile"].toString().contains("Baseline")) << video["profile"].toString().toStdString();
    EXPECT_EQ(video["width"].toInt(), 320);
    EXPECT_EQ(video["height"].toInt(), 240);
    EXPECT_EQ(video["has_b_frames"].toInt(), 0);

    const QJsonArray frames = probe({"-show_frames", "-select_streams", "v", path})["frames"].toArray();
    ASSERT_EQ(frames.size(), kFrames);
    int sinceKey = 0;
    for (const QJsonValue& frame : frames) {
        const QJsonObject f = frame.toObject();
        EXPECT_NE(f["pict_type"].toString(), "B");
        sinceKey = f["key_frame"].toInt() ? 0 : sinceKey + 1;
        EXPECT_LT(sinceKey, 120);
    }
}

TEST(H264EncoderTest, OtherSizesAndFormatsAreScaledToTheEncoderSize)
{
    Recorder recorder;
    auto encoder = H264Encoder::setUp(256, 144, recorder.output());
    encoder->waitForQueue();
    for (int i = 0; i < 5; ++i)
        encoder->encode(movingPicture(640, 360, i, PixelFormat::BGRA));
    for (int i = 0; i < 5; ++i)
        encoder->encode(movingPicture(100, 80, i, PixelFormat::NV12));
    QTemporaryDir dir;
    const QString path = dir.filePath("scaled.h264");
    QByteArray stream;
    for (const QByteArray& unit : recorder.units)
        stream += unit;
    ASSERT_TRUE(test::writeFile(path, stream));
    const QJsonObject video = probe({"-count_frames", "-show_streams", path})["streams"].toArray().at(0).toObject();
    EXPECT_EQ(video["width"].toInt(), 256);
    EXPECT_EQ(video["height"].toInt(), 144);
    EXPECT_EQ(video["nb_read_frames"].toString(), "10");
}

TEST(H264EncoderTest, FollowsTheMinimumBitrateByRebuildingTheSession)
{
    std::atomic<int64_t> minimum{1'000'000};
    Recorder recorder;
    auto encoder = H264Encoder::setUp(160, 120, recorder.output(), [&] {
        EncoderCaptureSettings settings;
        settings.minimumBitrate = minimum;
        return settings;
    });
    encoder->waitForQueue();
    EXPECT_EQ(encoder->bitRateNumber(), H264Encoder::kInitialBitRate);

    test::LogCapture log;
    auto countLines = [&](const std::string& text) {
        int count = 0;
        for (const auto& line : log.lines())
            count += line.find(text) != std::string::npos;
        return count;
    };
    encoder->encode(movingPicture(160, 120, 0));
    encoder->waitForQueue();
    for (int i = 1; i < 5; ++i)
        encoder->encode(movingPicture(160, 120, i));
    EXPECT_EQ(countLines("Capture bitRateNumber :1000000"), 1);
    EXPECT_EQ(encoder->bitRateNumber(), 1'000'000);

    minimum = 2'500'000;
    const size_t before = recorder.units.size();
    encoder->encode(movingPicture(160, 120, 5));
    encoder->waitForQueue();
    encoder->encode(movingPicture(160, 120, 6));
    EXPECT_EQ(countLines("Capture bitRateNumber :2500000"), 1);
    // the new session starts with a key frame
    bool sawParameterSets = false;
    for (size_t i = before; i < recorder.units.size(); ++i)
        sawParameterSets = sawParameterSets || nalType(recorder.units[i]) == 7;
    EXPECT_TRUE(sawParameterSets);
}

TEST(H264EncoderTest, EverySessionPlansWithTheCaptureFrameRate)
{
    std::atomic<int> fps{30};
    Recorder recorder;
    auto encoder = H264Encoder::setUp(160, 120, recorder.output(), [&] {
        EncoderCaptureSettings settings;
        settings.captureFPS = fps;
        settings.minimumBitrate = H264Encoder::kInitialBitRate;
        return settings;
    });
    encoder->waitForQueue();
    // The stream says which rate the encoder planned with (the timing of its parameter sets).
    QTemporaryDir dir;
    auto streamRate = [&](size_t from, size_t to) {
        QByteArray stream;
        for (size_t i = from; i < to; ++i)
            stream += recorder.units[i];
        const QString path = dir.filePath(QStringLiteral("part%1.h264").arg(from));
        EXPECT_TRUE(test::writeFile(path, stream));
        return probe({"-show_streams", path})["streams"].toArray().at(0).toObject()["r_frame_rate"].toString();
    };

    struct Row {
        int fps;
        const char* rate;
        bool newSession; // the first row's pictures open the encoder's first session
    };
    // 0 (as fast as the screen changes) plans with the default rate, never with one frame a second.
    const Row rows[] = {{30, "30/1", true}, {15, "15/1", true}, {60, "60/1", true}, {0, "30/1", true}, {30, "30/1", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fps);
        fps = row.fps;
        const size_t before = recorder.units.size();
        encoder->encode(movingPicture(160, 120, 0)); // sees the rate, rebuilds the session if it changed
        encoder->waitForQueue();
        for (int i = 1; i < 10; ++i)
            encoder->encode(movingPicture(160, 120, i));
        ASSERT_GT(recorder.units.size(), before);
        // The rebuild runs on the encoder's queue, so this first picture goes to the old session or,
        // when the queue is quicker, already to the new one; either way the new session starts with its
        // parameter sets, and only a new session sends them within these ten pictures.
        size_t start = recorder.units.size() - 1;
        while (start > 0 && nalType(recorder.units[start]) != 7)
            --start;
        if (row.newSession)
            EXPECT_GE(start, before);
        else
            EXPECT_LT(start, before);
        EXPECT_EQ(streamRate(start, recorder.units.size()), QString::fromLatin1(row.rate));
    }
}

TEST(H264EncoderTest, WithoutAProviderTheBoardsCaptureValuesApply)
{
    const auto restore = qScopeGuard([] { lc::minimumBitrate = kDefaultMinimumBitrate; });
    lc::minimumBitrate = 2'000'000;
    Recorder recorder;
    auto encoder = H264Encoder::setUp(160, 120, recorder.output());
    encoder->waitForQueue();
    encoder->encode(movingPicture(160, 120, 0));
    encoder->waitForQueue();
    encoder->encode(movingPicture(160, 120, 1));
    encoder->waitForQueue();
    EXPECT_EQ(encoder->bitRateNumber(), 2'000'000);
}

TEST(H264EncoderTest, AnEndedEncoderSendsNothing)
{
    Recorder recorder;
    auto encoder = H264Encoder::setUp(160, 120, recorder.output());
    encoder->waitForQueue();
    encoder->encode(movingPicture(160, 120, 0));
    encoder->waitForQueue();
    encoder->invalidate();
    const size_t sent = recorder.units.size();
    test::LogCapture log;
    for (int i = 1; i < 4; ++i)
        encoder->encode(movingPicture(160, 120, i));
    encoder->waitForQueue();
    EXPECT_EQ(recorder.units.size(), sent);
    EXPECT_FALSE(encoder->hasSession());
    EXPECT_TRUE(log.lines().empty());
}

TEST(H264EncoderTest, EndingTheEncoderDoesNotWaitForABoardThatStoppedReading)
{
    // The output blocks, as a write to a board that reads nothing does, until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false;
    bool release = false;
    int written = 0;
    auto encoder = H264Encoder::setUp(160, 120, [&](const QByteArray&) {
        std::unique_lock lock(mutex);
        writing = true;
        ++written;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    encoder->waitForQueue();
    std::thread capture([&] { encoder->encode(movingPicture(160, 120, 0)); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return writing; });
    }
    // Called from the window's thread while the capture thread is stuck in the write: it must return.
    encoder->invalidate();
    EXPECT_FALSE(encoder->hasSession());
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    capture.join();
    EXPECT_EQ(written, 1) << "the rest of the ended frame is not sent";
}

TEST(H264EncoderTest, SizesTheEncoderCannotTakeGiveNoSession)
{
    Recorder recorder;
    auto encoder = H264Encoder::setUp(0, 120, recorder.output());
    encoder->waitForQueue();
    encoder->encode(movingPicture(160, 120, 0));
    encoder->waitForQueue();
    EXPECT_FALSE(encoder->hasSession());
    EXPECT_TRUE(recorder.units.empty());
}

} // namespace
} // namespace lc
