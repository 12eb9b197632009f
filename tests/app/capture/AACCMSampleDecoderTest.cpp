#include "app/capture/AACCMSampleDecoder.h"

#include "MediaTestUtil.h"
#include "TestUtil.h"
#include "platform/foundation/MainQueue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lc {
namespace {

QByteArray header(int rateIndex, int channelConfig, bool crc)
{
    QByteArray bytes(9, '\0');
    bytes[0] = '\xff';
    bytes[1] = static_cast<char>(crc ? 0xF0 : 0xF1);
    bytes[2] = static_cast<char>((1 << 6) | (rateIndex << 2) | (channelConfig >> 2));
    bytes[3] = static_cast<char>((channelConfig & 3) << 6);
    return bytes;
}

TEST(ADTSHeaderTest, ReadsRateChannelsAndHeaderLength)
{
    struct Row {
        int rateIndex;
        int channelConfig;
        bool crc;
        double rate;
        uint32_t channels;
        int headerLength;
    };
    const std::vector<Row> rows = {
        {0, 2, false, 96000, 2, 7},  {3, 2, false, 48000, 2, 7}, {4, 1, true, 44100, 1, 9},
        {12, 6, false, 7350, 6, 7},  {13, 2, false, 48000, 2, 7}, {14, 2, false, 48000, 2, 7},
        {15, 2, true, 48000, 2, 9},  {3, 0, false, 48000, 2, 7},  {3, 7, false, 48000, 2, 7},
        {8, 3, false, 16000, 3, 7},
    };
    for (const Row& row : rows) {
        const auto parsed = ADTSHeader::parse(header(row.rateIndex, row.channelConfig, row.crc));
        ASSERT_TRUE(parsed) << row.rateIndex;
        EXPECT_EQ(parsed->sampleRate, row.rate) << row.rateIndex;
        EXPECT_EQ(parsed->channels, row.channels) << row.channelConfig;
        EXPECT_EQ(parsed->headerLength, row.headerLength);
    }
    QByteArray noSync = header(3, 2, false);
    noSync[0] = '\xfe';
    QByteArray lowSync = header(3, 2, false);
    lowSync[1] = '\xe1';
    for (const QByteArray& bad : {header(3, 2, false).left(8), noSync, lowSync, QByteArray()})
        EXPECT_FALSE(ADTSHeader::parse(bad));
}

TEST(AACCMSampleDecoderTest, ClampsWhatItDelivers)
{
    std::vector<float> samples = {NAN, INFINITY, -INFINITY, 1.5f, -2.0f, 0.25f, 1.0f};
    AACCMSampleDecoder::clampSamples(samples);
    EXPECT_EQ(samples, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.25f, 1.0f}));
}

QByteArray withCrc(const QByteArray& frame)
{
    QByteArray out = frame.left(7) + QByteArray("\x12\x34", 2) + frame.mid(7);
    out[1] = static_cast<char>(out[1] & 0xFE);
    const int length = static_cast<int>(out.size());
    out[3] = static_cast<char>((out[3] & 0xFC) | ((length >> 11) & 3));
    out[4] = static_cast<char>((length >> 3) & 0xFF);
    out[5] = static_cast<char>(((length & 7) << 5) | (out[5] & 0x1F));
    return out;
}

struct ToneCase {
    const char* name;
    int rate;
    int channels;
    bool crc;
};

class AACToneTest : public testing::TestWithParam<ToneCase> {};

TEST_P(AACToneTest, DecodesLikeFfmpeg)
{
    const ToneCase& row = GetParam();
    QTemporaryDir dir;
    const QString aac = dir.filePath("tone.aac");
    const QString rate = QString::number(row.rate);
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + rate + ":duration=0.5", "-af",
                              "volume=4", "-ac", QString::number(row.channels), "-c:a", "aac", "-b:a", "128k", "-f",
                              "adts", aac}));
    const QString reference = dir.filePath("reference.f32");
    ASSERT_TRUE(test::ffmpeg({"-i", aac, "-f", "f32le", "-c:a", "pcm_f32le", reference}));
    const QByteArray referenceBytes = test::readFile(reference);
    std::vector<float> expected(static_cast<size_t>(referenceBytes.size()) / 4);
    std::memcpy(expected.data(), referenceBytes.constData(), expected.size() * 4);

    std::vector<float> received;
    int deliveries = 0;
    AACCMSampleDecoder decoder([&](const std::vector<float>& samples) {
        EXPECT_TRUE(MainQueue::isCurrent());
        ++deliveries;
        received.insert(received.end(), samples.begin(), samples.end());
    });
    const auto frames = test::splitAdtsFrames(test::readFile(aac));
    ASSERT_GT(frames.size(), 5u);
    for (const QByteArray& frame : frames)
        decoder.decodeADTSFrame(row.crc ? withCrc(frame) : frame);
    ASSERT_TRUE(test::waitUntil([&] { return deliveries == static_cast<int>(frames.size()); }));
    EXPECT_EQ(decoder.lastSampleRate(), row.rate);
    EXPECT_EQ(decoder.lastChannels(), static_cast<uint32_t>(row.channels));

    // Two samples per frame whatever the stream: mono is given to both sides.
    ASSERT_EQ(received.size(), expected.size() / row.channels * 2);
    float worst = 0.0f;
    for (size_t frame = 0; frame < received.size() / 2; ++frame)
        for (int side = 0; side < 2; ++side) {
            const float reference = expected[frame * row.channels + (row.channels == 1 ? 0 : side)];
            worst = std::max(worst, std::fabs(received[2 * frame + side] - std::clamp(reference, -1.0f, 1.0f)));
        }
    EXPECT_LT(worst, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Tones, AACToneTest,
                         testing::Values(ToneCase{"Stereo48k", 48000, 2, false}, ToneCase{"Stereo48kCrc", 48000, 2, true},
                                         ToneCase{"Mono44k", 44100, 1, false}, ToneCase{"Mono16kCrc", 16000, 1, true}),
                         [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

TEST(AACCMSampleDecoderTest, KeepsTheConverterWhileTheFormatStays)
{
    QTemporaryDir dir;
    for (const char* rate : {"48000", "44100"})
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", QString("sine=sample_rate=") + rate + ":duration=0.2", "-ac", "2",
                                  "-c:a", "aac", "-f", "adts", dir.filePath(QString(rate) + ".aac")}));
    const auto at48 = test::splitAdtsFrames(test::readFile(dir.filePath("48000.aac")));
    const auto at44 = test::splitAdtsFrames(test::readFile(dir.filePath("44100.aac")));
    ASSERT_GE(at48.size(), 3u);

    test::LogCapture log;
    auto created = [&] {
        int count = 0;
        for (const auto& line : log.lines())
            count += line.find("AAC Decoder: AudioConverter created successfully") != std::string::npos;
        return count;
    };
    AACCMSampleDecoder decoder; // no callback: decodes and delivers nothing
    decoder.decodeADTSFrame(at48[0]);
    decoder.decodeADTSFrame(at48[1]);
    EXPECT_EQ(created(), 1);
    decoder.decodeADTSFrame(at44[0]);
    EXPECT_EQ(created(), 2);
    EXPECT_EQ(decoder.lastSampleRate(), 44100);
    decoder.decodeADTSFrame(at44[1]);
    EXPECT_EQ(created(), 2);
}

TEST(AACCMSampleDecoderTest, ShortBrokenAndEmptyFramesAreDropped)
{
    int deliveries = 0;
    AACCMSampleDecoder decoder([&](const std::vector<float>&) { ++deliveries; });
    test::LogCapture log;
    decoder.decodeADTSFrame(QByteArray());
    EXPECT_TRUE(log.contains("AAC Decoder: Empty input data"));
    const size_t linesAfterEmpty = log.lines().size();
    decoder.decodeADTSFrame(header(3, 2, false).left(8));
    EXPECT_EQ(log.lines().size(), linesAfterEmpty);
    EXPECT_FALSE(decoder.hasAudioConverter());

    decoder.decodeADTSFrame(header(3, 2, true)); // a header and no audio
    QByteArray garbage = header(3, 2, false) + QByteArray(200, '\x5a');
    decoder.decodeADTSFrame(garbage);
    QByteArray reserved = header(13, 2, false) + QByteArray(20, '\x00');
    decoder.decodeADTSFrame(reserved);
    test::pump(50);
    EXPECT_EQ(deliveries, 0);
}

} // namespace
} // namespace lc
