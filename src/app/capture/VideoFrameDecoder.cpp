#include "app/capture/VideoFrameDecoder.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <chrono>
#include <string>

namespace lc {
namespace {

using Bytes = VideoFrameDecoder::Bytes;

constexpr size_t kMinimumMessageSize = 8;

// Start codes are 00 00 01 or 00 00 00 01; a unit at index 0 may carry anything in its first four bytes.
size_t startCodeLength(Bytes buffer, size_t index)
{
    if (index + 3 <= buffer.size() && buffer[index] == 0 && buffer[index + 1] == 0 && buffer[index + 2] == 1)
        return 3;
    return 4;
}

struct NextUnit {
    size_t payloadStart = 0;
    size_t payloadEnd = 0; // exclusive
    bool found = false;
    size_t start = 0;
    uint8_t type = 0;
};

// Finds where the unit starting at `start` ends: at the next start code that has at least one byte after it.
NextUnit findNextUnit(Bytes buffer, size_t start)
{
    NextUnit result;
    result.payloadStart = std::min(start + startCodeLength(buffer, start), buffer.size());
    result.payloadEnd = buffer.size();
    for (size_t j = result.payloadStart; j + 3 < buffer.size(); ++j) {
        if (buffer[j] == 0 && buffer[j + 1] == 0 && buffer[j + 2] == 1) {
            const size_t codeStart = j > result.payloadStart && buffer[j - 1] == 0 ? j - 1 : j;
            result.payloadEnd = codeStart;
            result.found = true;
            result.start = codeStart;
            result.type = buffer[j + 3] & 0x1F;
            break;
        }
    }
    return result;
}

// How many slices the picture whose units start at `start` (a start code) has, counted up to 2; 0 when the
// buffer holds none. A picture's first slice begins at macroblock 0 (first_mb_in_slice, ue(v), is the bit 1).
int slicesOfPicture(Bytes buffer, size_t start)
{
    int slices = 0;
    for (;;) {
        const NextUnit unit = findNextUnit(buffer, start);
        if (unit.payloadStart + 1 < unit.payloadEnd) {
            const uint8_t type = buffer[unit.payloadStart] & 0x1F;
            if (type == VideoFrameDecoder::kNalSlice || type == VideoFrameDecoder::kNalIdr) {
                if (slices > 0 && (buffer[unit.payloadStart + 1] & 0x80))
                    return slices; // the next picture
                if (++slices == 2)
                    return slices;
            }
        }
        if (!unit.found)
            return slices;
        start = unit.start;
    }
}

QByteArray bytesOf(Bytes buffer, size_t from, size_t to)
{
    return QByteArray(reinterpret_cast<const char*>(buffer.data() + from), static_cast<qsizetype>(to - from));
}

std::string describe(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return "nil";
    std::string text = "[";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            text += ", ";
        text += std::to_string(static_cast<uint8_t>(bytes[i]));
    }
    return text + "]";
}

} // namespace

void VideoFrameDecoder::feed(const QByteArray& message)
{
    if (static_cast<size_t>(message.size()) < kMinimumMessageSize)
        return;
    // Read in place, without a copy: every picture is out before this returns.
    const Bytes buffer(reinterpret_cast<const uint8_t*>(message.constData()), static_cast<size_t>(message.size()));
    const uint8_t type = buffer[startCodeLength(buffer, 0)] & 0x1F;
    if (type != kNalSps && !formatDesc_)
        return;
    handleNaluType(buffer, 0, type);
}

void VideoFrameDecoder::handleNaluType(Bytes buffer, int64_t startIndex, uint8_t naluType)
{
    if (startIndex < 0)
        return;
    size_t start = static_cast<size_t>(startIndex);
    uint8_t type = naluType;
    // Each pass starts at one unit; parameter sets found in a pass are not carried into the next one.
    for (;;) {
        if (start >= buffer.size())
            return;
        QByteArray sps;
        QByteArray pps;
        const bool enteredOnSps = type == kNalSps;
        if (type == kNalSps) {
            const NextUnit next = findNextUnit(buffer, start);
            if (next.found) {
                sps = bytesOf(buffer, next.payloadStart, next.payloadEnd);
                start = next.start;
                type = next.type;
            }
            LC_LOG_AT(spdlog::level::trace, "[VideoFrameDecoder] ===== sps =====: {}", describe(sps));
            if (!next.found)
                return;
        }
        if (!enteredOnSps && !formatDesc_)
            return;

        if ((type == kNalSlice || type == kNalIdr) && decompressionSession_) {
            // The rest of the message is one picture: further slices of it are decoded with it.
            decodeFrame(buffer.data() + start, buffer.size() - start);
            return;
        }
        if (type == kNalPps) {
            const NextUnit next = findNextUnit(buffer, start);
            if (next.found)
                pps = bytesOf(buffer, next.payloadStart, next.payloadEnd);
            // The board repeats the same parameter sets before every key frame: a decoder made from them
            // already decodes that key frame, and making a new one each time costs its threads.
            const bool sameAsNow = decompressionSession_ && formatDesc_ && formatDesc_->sps() == sps
                                   && formatDesc_->pps() == pps;
            if (!sps.isEmpty() && !pps.isEmpty() && !sameAsNow) {
                if (!createFormatDescription(sps, pps)) {
                    LC_LOG_DEBUG("[VideoFrameDecoder] ===== ===== Failed to create formatDesc");
                    return;
                }
                // The key frame after the parameter sets says whether slice threads have anything to share.
                if (!createDecompressionSession(next.found ? slicesOfPicture(buffer, next.start) : 0)) {
                    LC_LOG_DEBUG("[VideoFrameDecoder] ===== ===== Failed to create decompressionSession");
                    return;
                }
            }
            LC_LOG_AT(spdlog::level::trace, "[VideoFrameDecoder] ===== pps =====: {}", describe(pps));
            if (!next.found)
                return;
            start = next.start;
            type = next.type;
            continue;
        }
        if (start + 8 >= buffer.size())
            return;
        const NextUnit next = findNextUnit(buffer, start);
        if (!next.found)
            return;
        LC_LOG_DEBUG("[VideoFrameDecoder] ===== : {}", describe(bytesOf(buffer, next.payloadStart, next.payloadEnd)));
        start = next.start;
        type = next.type;
    }
}

void VideoFrameDecoder::decodeFrame(const uint8_t* unit, size_t size)
{
    if (!decompressionSession_ || size < 5)
        return;
    const qint64 presentationTimeUs =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::shared().now()).count();
    bool delivered = false;
    const int status = decompressionSession_->decode(unit, size, presentationTimeUs, [&](const PixelBuffer& image) {
        delivered = true;
        if (auto delegate = delegate_.lock())
            delegate->displayDecodedFrame(image, presentationTimeUs);
    });
    if (!delivered)
        LC_LOG_ERROR("[VideoFrameDecoder] ===== Failed to decompress. VT Error {}", status);
}

bool VideoFrameDecoder::createFormatDescription(const QByteArray& sps, const QByteArray& pps)
{
    formatDesc_.reset();
    formatDesc_ = H264FormatDescription::create(sps, pps);
    return formatDesc_.has_value();
}

bool VideoFrameDecoder::createDecompressionSession(int slicesPerPicture)
{
    if (!formatDesc_)
        return false;
    decompressionSession_.reset();
    decompressionSession_ = H264DecompressionSession::create(*formatDesc_, slicesPerPicture);
    return decompressionSession_ != nullptr;
}

} // namespace lc
