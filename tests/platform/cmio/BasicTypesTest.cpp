// Codes, times, property names, shared memory, image buffers, pools and queues of the camera framework.

#include "platform/cmio/ExtensionProperty.h"
#include "platform/cmio/FourCharCode.h"
#include "platform/cmio/ImageBufferPool.h"
#include "platform/cmio/MediaTime.h"
#include "platform/cmio/SampleBuffer.h"
#include "platform/cmio/SharedMemory.h"
#include "platform/cmio/StreamBufferQueue.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace lc::cmio;

TEST(FourCharCode, PacksFourPrintableCharactersMostSignificantFirst)
{
    struct Row {
        std::string text;
        std::optional<FourCharCode> code;
    };
    for (const auto& row : std::vector<Row>{{"just", 0x6a757374u}, {"glob", 0x676c6f62u}, {"BGRA", 0x42475241u},
             {"abc", std::nullopt}, {"abcde", std::nullopt}, {"ab\x01" "d", std::nullopt}, {"\xc3\xa9" "ab", std::nullopt}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(fourCharCode(row.text), row.code);
        if (row.code) {
            EXPECT_EQ(fourCharCodeText(*row.code), row.text);
        }
    }
    EXPECT_EQ(makeFourCharCode("420f"), *fourCharCode("420f"));
}

TEST(MediaTime, NanosecondsOnlyForValidNonNegativeTimes)
{
    struct Row {
        MediaTime time;
        std::optional<std::uint64_t> ns;
    };
    for (const auto& row : std::vector<Row>{{MediaTime::make(1, 30), 33'333'333}, {MediaTime::make(3, 2), 1'500'000'000},
             {MediaTime::make(0, 600), 0}, {MediaTime::fromNanoseconds(123), 123}, {MediaTime::invalid(), std::nullopt},
             {MediaTime::make(-1, 30), std::nullopt}, {MediaTime{7, 0, true}, std::nullopt},
             {MediaTime{7, -5, true}, std::nullopt}, {MediaTime::make(INT64_MAX, 1), std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << row.time.value << "/" << row.time.timescale);
        EXPECT_EQ(row.time.nanoseconds(), row.ns);
    }
}

TEST(ExtensionProperty, CustomNamesGiveSelectorScopeAndElement)
{
    struct Row {
        std::string name;
        std::optional<PropertyAddress> address;
    };
    const auto code = [](const char(&text)[5]) { return makeFourCharCode(text); };
    for (const auto& row : std::vector<Row>{
             {"4cc_just_glob_0000", PropertyAddress{code("just"), code("glob"), 0}},
             {"4cc_abcd_outp_000a", PropertyAddress{code("abcd"), code("outp"), 10}},
             {"4cc_just_glob_000", std::nullopt},
             {"4cc_just_glob_00000", std::nullopt},
             {"4cc_jus_glob_00000", std::nullopt},
             {"4cc_just_glob_00zz", std::nullopt},
             {"5cc_just_glob_0000", std::nullopt},
             {"just", std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(propertyAddress(row.name), row.address);
    }
    // The standard properties have addresses of their own, all different.
    std::vector<PropertyAddress> seen;
    for (const auto& name : {extensionProperty::providerManufacturer, extensionProperty::deviceModel,
             extensionProperty::deviceTransportType, extensionProperty::streamActiveFormatIndex,
             extensionProperty::streamFrameDuration, extensionProperty::streamSinkBufferQueueSize,
             extensionProperty::streamSinkBuffersRequiredForStartup, extensionProperty::streamSinkBufferUnderrunCount,
             extensionProperty::streamSinkEndOfData}) {
        const auto address = propertyAddress(name);
        ASSERT_TRUE(address) << name;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), *address), 0) << name;
        seen.push_back(*address);
    }
}

TEST(SharedMemory, AdoptsOnlySealedMemoryBlocksOfTheAnnouncedSize)
{
    auto block = SharedMemory::create(4096);
    ASSERT_TRUE(block);
    block->mutableData()[100] = 42;

    QString error;
    auto mapped = SharedMemory::adopt(dup(block->fd()), 4096, &error);
    ASSERT_TRUE(mapped) << error.toStdString();
    EXPECT_FALSE(mapped->isWritable());
    EXPECT_EQ(mapped->mutableData(), nullptr);
    EXPECT_NE(mapped->data(), block->data());
    EXPECT_EQ(mapped->data()[100], 42);
    block->mutableData()[100] = 43; // the same memory, seen through both mappings
    EXPECT_EQ(mapped->data()[100], 43);

    EXPECT_FALSE(SharedMemory::adopt(dup(block->fd()), 8192, &error));
    EXPECT_FALSE(SharedMemory::adopt(-1, 1, &error));

    const int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(unsealed, 4096), 0);
    EXPECT_FALSE(SharedMemory::adopt(unsealed, 4096, &error));
    EXPECT_TRUE(error.contains("size")) << error.toStdString();

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QByteArray(4096, 'x'));
    file.flush();
    EXPECT_FALSE(SharedMemory::adopt(open(file.fileName().toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC), 4096, &error));
}

TEST(ImageBuffer, WrapChecksThatEveryPlaneFitsItsBlock)
{
    auto block = SharedMemory::create(1920 * 1080 * 4);
    struct Row {
        const char* what;
        int width, height;
        FourCharCode format;
        std::vector<ImagePlane> planes;
        bool accepted;
    };
    const std::vector<Row> rows{
        {"BGRA that fits", 1920, 1080, pixelFormat::bgra, {{0, 1920 * 4, 1080}}, true},
        {"BGRA with a row too short", 1920, 1080, pixelFormat::bgra, {{0, 1919 * 4, 1080}}, false},
        {"BGRA one row past the end", 1920, 1080, pixelFormat::bgra, {{1920 * 4, 1920 * 4, 1080}}, false},
        {"NV12 that fits", 1280, 720, pixelFormat::nv12FullRange, {{0, 1280, 720}, {1280 * 720, 1280, 360}}, true},
        {"NV12 missing its chroma plane", 1280, 720, pixelFormat::nv12FullRange, {{0, 1280, 720}}, false},
        {"I420 chroma too short", 640, 480, pixelFormat::i420, {{0, 640, 480}, {640 * 480, 320, 240}, {640 * 480 + 320 * 240, 320, 100}}, false},
        {"unknown format, in bounds", 100, 100, makeFourCharCode("yuvs"), {{0, 200, 100}}, true},
        {"unknown format, out of bounds", 100, 100, makeFourCharCode("yuvs"), {{block->size() - 10, 200, 100}}, false},
        {"offset that overflows", 100, 100, makeFourCharCode("yuvs"), {{SIZE_MAX - 5, 200, 100}}, false},
        {"zero width", 0, 100, pixelFormat::bgra, {{0, 400, 100}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QString error;
        const auto image = ImageBuffer::wrap(block, row.width, row.height, row.format, row.planes, &error);
        EXPECT_EQ(image != nullptr, row.accepted) << error.toStdString();
    }
}

TEST(ImageBuffer, AllocatedLayoutsAlignRowsAndReleaseRunsOnce)
{
    auto image = ImageBuffer::allocate(1919, 1081, pixelFormat::i420);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->planeCount(), 3);
    EXPECT_EQ(image->bytesPerRow(0) % 64, 0);
    EXPECT_GE(image->bytesPerRow(0), 1919);
    EXPECT_GE(image->bytesPerRow(1), 960);
    EXPECT_EQ(image->plane(1).height, 541);
    EXPECT_FALSE(ImageBuffer::allocate(64, 64, makeFourCharCode("yuvs")));
    int released = 0;
    image->setReleaseHandler([&] { ++released; });
    image.reset();
    EXPECT_EQ(released, 1);
}

TEST(ImageBufferPool, ReusesFreeBuffersAndRefusesBeyondItsThreshold)
{
    ImageBufferPool pool(64, 32, pixelFormat::bgra);
    std::vector<std::shared_ptr<ImageBuffer>> held;
    for (int i = 0; i < 5; ++i) {
        auto created = pool.createBuffer(5);
        ASSERT_EQ(created.result, ImageBufferPool::Result::success);
        held.push_back(created.buffer);
    }
    const auto refused = pool.createBuffer(5);
    EXPECT_EQ(refused.result, ImageBufferPool::Result::wouldExceedAllocationThreshold);
    EXPECT_FALSE(refused.buffer);

    const ImageBuffer* returned = held[2].get();
    held.erase(held.begin() + 2);
    const auto reused = pool.createBuffer(5);
    EXPECT_EQ(reused.buffer.get(), returned);
    EXPECT_EQ(pool.allocatedCount(), 5);
    EXPECT_EQ(pool.createBuffer().result, ImageBufferPool::Result::success); // no threshold, no limit
}

TEST(StreamBufferQueue, CountsBuffersUntilTakenAndRefusesWhenFullOrClosed)
{
    std::vector<std::function<void()>> takers;
    auto queue = std::make_shared<StreamBufferQueue>(2, [&](SampleBufferRef, std::function<void()> taken) {
        takers.push_back(std::move(taken));
        return true;
    });
    int altered = 0;
    queue->setAlteredHandler([&] { ++altered; });
    auto image = ImageBuffer::allocate(16, 16, pixelFormat::bgra);
    const auto frame = SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image), {});
    ASSERT_TRUE(frame);
    EXPECT_TRUE(queue->enqueue(frame));
    EXPECT_TRUE(queue->enqueue(frame));
    EXPECT_FALSE(queue->enqueue(frame));
    EXPECT_EQ(queue->count(), 2);
    takers[0]();
    EXPECT_EQ(queue->count(), 1);
    EXPECT_TRUE(queue->enqueue(frame));
    EXPECT_EQ(altered, 4);
    queue->close();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_FALSE(queue->enqueue(frame));
    takers[1](); // a late taken after close does not go below zero
    EXPECT_EQ(queue->count(), 0);
}

TEST(SampleBuffer, RefusesAFormatThatDoesNotDescribeThePicture)
{
    auto image = ImageBuffer::allocate(64, 32, pixelFormat::bgra);
    EXPECT_TRUE(SampleBuffer::makeReady(image, {pixelFormat::bgra, 64, 32}, {}));
    EXPECT_FALSE(SampleBuffer::makeReady(image, {pixelFormat::bgra, 64, 33}, {}));
    EXPECT_FALSE(SampleBuffer::makeReady(image, {pixelFormat::nv12FullRange, 64, 32}, {}));
    EXPECT_FALSE(SampleBuffer::makeReady(nullptr, {pixelFormat::bgra, 64, 32}, {}));
}
