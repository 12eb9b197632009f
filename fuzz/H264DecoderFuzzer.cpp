// The board's H.264 stream, one message at a time, through the Annex B unit search and the decoder: every
// picture that comes out is whole (its planes can be read to the last byte), and the splitter used on
// encoder output gives units that hold no start code.

#include "FuzzSupport.h"

#include "app/capture/VideoFrameDecoder.h"

#include "platform/media/H264CompressionSession.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/log.h>
}

using namespace lc;

namespace {

class Pictures final : public VideoFrameDecoderDelegate {
public:
    void displayDecodedFrame(const PixelBuffer& image, qint64) override
    {
        LC_FUZZ_EXPECT(image.isValid() && image.width() > 0 && image.height() > 0, QStringLiteral("empty picture"));
        unsigned sum = 0;
        for (int plane = 0; plane < image.planeCount(); ++plane) {
            const uint8_t* row = image.plane(plane);
            for (int y = 0; y < image.planeHeight(plane); ++y, row += image.stride(plane))
                for (int x = 0; x < image.planeWidthBytes(plane); ++x)
                    sum += row[x];
        }
        checksum += sum;
        ++count;
    }
    unsigned checksum = 0;
    int count = 0;
};

void checkSplit(const QByteArray& message)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.constData());
    qsizetype total = 0;
    for (const QByteArray& unit : H264CompressionSession::splitAnnexB(bytes, static_cast<size_t>(message.size()))) {
        LC_FUZZ_EXPECT(!unit.contains(QByteArray("\x00\x00\x01", 3)), QStringLiteral("a unit holds a start code"));
        total += unit.size();
    }
    LC_FUZZ_EXPECT(total <= message.size(), QStringLiteral("units longer than the data"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    av_log_set_level(AV_LOG_QUIET);
    // One slice thread: every input makes a new decoder, and a thread pool for each would be most of the run.
    av_cpu_force_count(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto pictures = std::make_shared<Pictures>();
    VideoFrameDecoder decoder;
    decoder.setDelegate(pictures);
    for (const QByteArray& message : fuzz::lengthPrefixedMessages(data, size)) {
        decoder.feed(message);
        checkSplit(message);
    }
    return 0;
}
