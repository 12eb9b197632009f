#include "platform/cmio/ImageBuffer.h"

namespace lc::cmio {
namespace {

constexpr int kRowAlignment = 64;
constexpr int kMaxDimension = 16384;

int alignedRow(int bytes)
{
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

// Bytes per row without padding and row count of each plane of a known format; empty for others.
std::vector<std::pair<int, int>> tightPlanes(int width, int height, FourCharCode format)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return {};
    const int halfWidth = (width + 1) / 2;
    const int halfHeight = (height + 1) / 2;
    if (format == pixelFormat::bgra)
        return {{width * 4, height}};
    if (format == pixelFormat::nv12FullRange || format == pixelFormat::nv12VideoRange)
        return {{width, height}, {halfWidth * 2, halfHeight}};
    if (format == pixelFormat::i420)
        return {{width, height}, {halfWidth, halfHeight}, {halfWidth, halfHeight}};
    return {};
}

} // namespace

std::vector<ImagePlane> ImageBuffer::layout(int width, int height, FourCharCode format)
{
    std::vector<ImagePlane> planes;
    std::size_t offset = 0;
    for (const auto& [rowBytes, count] : tightPlanes(width, height, format)) {
        const int bytesPerRow = alignedRow(rowBytes);
        planes.push_back({offset, bytesPerRow, count});
        offset += static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(count);
    }
    return planes;
}

std::shared_ptr<ImageBuffer> ImageBuffer::allocate(int width, int height, FourCharCode format)
{
    auto planes = layout(width, height, format);
    if (planes.empty())
        return nullptr;
    const auto& last = planes.back();
    auto memory = SharedMemory::create(last.offset + static_cast<std::size_t>(last.bytesPerRow) * last.height);
    if (!memory)
        return nullptr;
    return std::shared_ptr<ImageBuffer>(new ImageBuffer(std::move(memory), width, height, format, std::move(planes)));
}

std::shared_ptr<ImageBuffer> ImageBuffer::wrap(std::shared_ptr<SharedMemory> memory, int width, int height,
    FourCharCode format, std::vector<ImagePlane> planes, QString* error)
{
    auto fail = [&](const QString& why) -> std::shared_ptr<ImageBuffer> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!memory)
        return fail(QStringLiteral("no memory"));
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return fail(QStringLiteral("size %1x%2 out of range").arg(width).arg(height));
    if (planes.empty() || planes.size() > 3)
        return fail(QStringLiteral("%1 planes").arg(planes.size()));
    const auto expected = tightPlanes(width, height, format);
    if (!expected.empty() && expected.size() != planes.size())
        return fail(QStringLiteral("%1 planes for %2").arg(planes.size()).arg(QString::fromStdString(fourCharCodeText(format))));
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const auto& plane = planes[i];
        if (plane.bytesPerRow <= 0 || plane.height <= 0 || plane.height > height)
            return fail(QStringLiteral("plane %1 has no rows").arg(i));
        if (!expected.empty() && (plane.bytesPerRow < expected[i].first || plane.height < expected[i].second))
            return fail(QStringLiteral("plane %1 is smaller than the picture").arg(i));
        const auto end = static_cast<unsigned __int128>(plane.offset)
            + static_cast<unsigned __int128>(plane.bytesPerRow) * static_cast<unsigned>(plane.height);
        if (end > memory->size())
            return fail(QStringLiteral("plane %1 ends outside the block").arg(i));
    }
    return std::shared_ptr<ImageBuffer>(new ImageBuffer(std::move(memory), width, height, format, std::move(planes)));
}

ImageBuffer::ImageBuffer(std::shared_ptr<SharedMemory> memory, int width, int height, FourCharCode format,
    std::vector<ImagePlane> planes)
    : memory_(std::move(memory)), width_(width), height_(height), format_(format), planes_(std::move(planes))
{
}

ImageBuffer::~ImageBuffer()
{
    if (releaseHandler_)
        releaseHandler_();
}

const std::uint8_t* ImageBuffer::baseAddress(int planeIndex) const
{
    return memory_->data() + plane(planeIndex).offset;
}

std::uint8_t* ImageBuffer::mutableBaseAddress(int planeIndex)
{
    std::uint8_t* data = memory_->mutableData();
    return data ? data + plane(planeIndex).offset : nullptr;
}

} // namespace lc::cmio
