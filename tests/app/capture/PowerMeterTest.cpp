#include "app/capture/PowerMeter.h"

#include "MediaTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace lc {
namespace {

SampleBuffer filled(int channels, int frames, SampleFormat format, double value)
{
    SampleBuffer buffer;
    buffer.channels = channels;
    buffer.sampleRate = 48000;
    buffer.format = format;
    buffer.data.resize(static_cast<size_t>(channels) * frames * buffer.bytesPerSample());
    for (int i = 0; i < channels * frames; ++i) {
        if (format == SampleFormat::Float32) {
            const float sample = static_cast<float>(value);
            std::memcpy(buffer.data.data() + 4 * i, &sample, 4);
        } else {
            const int16_t sample = static_cast<int16_t>(value);
            std::memcpy(buffer.data.data() + 2 * i, &sample, 2);
        }
    }
    return buffer;
}

TEST(PowerMeterTest, LevelsOfConstantChannels)
{
    struct Row {
        const char* name;
        SampleBuffer buffer;
        float average;
        float peak;
    };
    const std::vector<Row> rows = {
        {"float silence", filled(2, 512, SampleFormat::Float32, 0.0), -160.0f, -160.0f},
        {"float full scale", filled(2, 512, SampleFormat::Float32, 1.0), 0.0f, 0.0f},
        {"16-bit full scale", filled(1, 512, SampleFormat::Int16, 32767), 0.0f, 0.0f},
        {"16-bit silence", filled(1, 512, SampleFormat::Int16, 0), -160.0f, -160.0f},
        {"all negative", filled(1, 512, SampleFormat::Float32, -0.5), -6.0206f, -160.0f},
        {"above full scale", filled(1, 16, SampleFormat::Float32, 2.0), 6.0206f, 6.0206f},
    };
    for (const Row& row : rows) {
        PowerMeter meter;
        meter.process(PCMBufferView::fromSampleBuffer(row.buffer));
        const auto values = meter.values();
        ASSERT_EQ(values.size(), static_cast<size_t>(row.buffer.channels)) << row.name;
        for (const auto& channel : values) {
            EXPECT_NEAR(channel.average, row.average, 1e-3) << row.name;
            EXPECT_NEAR(channel.peak, row.peak, 1e-3) << row.name;
        }
    }
}

TEST(PowerMeterTest, BuffersWithoutChannelsOrDataLeaveNothing)
{
    PowerMeter meter;
    meter.process(PCMBufferView::fromSampleBuffer(filled(1, 64, SampleFormat::Float32, 0.5)));
    ASSERT_EQ(meter.values().size(), 1u);
    meter.process(PCMBufferView{}); // no channels
    EXPECT_TRUE(meter.values().empty());

    PCMBufferView noData;
    noData.channelCount = 2;
    noData.frameLength = 64;
    meter.process(noData);
    EXPECT_TRUE(meter.values().empty());
    meter.clearValues();
    meter.clearValues();
    EXPECT_TRUE(meter.values().empty());
}

TEST(PowerMeterTest, ThirtyTwoBitChannelsWithAStride)
{
    std::vector<int32_t> interleaved(512);
    for (int i = 0; i < 256; ++i) {
        interleaved[2 * i] = 1 << 30;      // half scale
        interleaved[2 * i + 1] = INT32_MIN; // every value negative
    }
    PCMBufferView view;
    view.channelCount = 2;
    view.frameLength = 256;
    view.stride = 2;
    view.int32ChannelData = {interleaved.data(), interleaved.data() + 1};
    PowerMeter meter;
    meter.process(view);
    const auto values = meter.values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0].average, -6.0206f, 1e-3);
    EXPECT_NEAR(values[0].peak, -6.0206f, 1e-3);
    EXPECT_NEAR(values[1].average, 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(values[1].peak, -160.0f);
}

// Tones made by other programs: a sine of amplitude A has an RMS of A / sqrt(2).
TEST(PowerMeterTest, TonesMadeBySoxAndFfmpeg)
{
    QTemporaryDir dir;
    const QString ffmpegTone = dir.filePath("tone.f32");
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t):s=48000:d=1", "-f", "f32le", "-ac",
                              "1", ffmpegTone}));
    const QString soxTone = dir.filePath("tone.s16");
    bool ok = false;
    test::runTool("sox", {"-n", "-r", "48000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", soxTone,
                          "synth", "1", "sine", "1000", "vol", "0.25"},
                  &ok);
    ASSERT_TRUE(ok);

    struct Row {
        const char* name;
        QString path;
        SampleFormat format;
        float average;
        float peak;
    };
    for (const Row& row : {Row{"ffmpeg half scale", ffmpegTone, SampleFormat::Float32, -9.0309f, -6.0206f},
                           Row{"sox quarter scale", soxTone, SampleFormat::Int16, -15.0515f, -12.0412f}}) {
        SampleBuffer buffer;
        buffer.channels = 1;
        buffer.sampleRate = 48000;
        buffer.format = row.format;
        const QByteArray bytes = test::readFile(row.path);
        buffer.data.assign(bytes.begin(), bytes.end());
        ASSERT_EQ(buffer.frameCount(), 48000) << row.name;
        PowerMeter meter;
        meter.process(PCMBufferView::fromSampleBuffer(buffer));
        ASSERT_EQ(meter.values().size(), 1u);
        EXPECT_NEAR(meter.values()[0].average, row.average, 0.02) << row.name;
        EXPECT_NEAR(meter.values()[0].peak, row.peak, 0.02) << row.name;
    }
}

TEST(PowerMeterTest, ResponseTable)
{
    const MeterTable table;
    ASSERT_EQ(table.meterTable.size(), 300u);
    EXPECT_NEAR(table.scaleFactor, -4.983333f, 1e-5);
    struct Row {
        size_t index;
        float value;
    };
    for (const Row& row : {Row{0, 1.0f}, Row{1, 0.98850f}, Row{100, 0.31358f}, Row{200, 0.09411f}, Row{299, 0.0f}})
        EXPECT_NEAR(table.meterTable[row.index], row.value, 5e-5) << row.index;
    EXPECT_FLOAT_EQ(table.valueForPower(-160.0f), 0.0f);
    EXPECT_FLOAT_EQ(table.valueForPower(3.0f), 1.0f);

    PowerMeter meter;
    EXPECT_FLOAT_EQ(meter.currentLevels().level, 0.0f);
    meter.process(PCMBufferView::fromSampleBuffer(filled(2, 64, SampleFormat::Float32, 1.0)));
    EXPECT_FLOAT_EQ(meter.currentLevels().peakLevel, 1.0f);
}

} // namespace
} // namespace lc
