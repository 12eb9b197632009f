#pragma once

// An H.264 decoder for one pair of parameter sets. Decoding is synchronous: every picture of an access
// unit reaches the output before decode() returns, in decode order (no reordering delay is added).

#include "platform/media/PixelBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lc {

// The parameter sets a decoder is built from (payloads without start codes).
class H264FormatDescription {
public:
    // Empty when the units are not an SPS and a PPS.
    static std::optional<H264FormatDescription> create(const QByteArray& sps, const QByteArray& pps);
    const QByteArray& sps() const { return sps_; }
    const QByteArray& pps() const { return pps_; }

private:
    QByteArray sps_;
    QByteArray pps_;
};

class H264DecompressionSession {
public:
    using Output = std::function<void(const PixelBuffer& image)>;

    // Null when the decoder refuses the parameter sets. `slicesPerPicture` is how many slices the stream cuts
    // a picture into, 0 when that is not known.
    static std::unique_ptr<H264DecompressionSession> create(const H264FormatDescription& format,
                                                            int slicesPerPicture = 0);
    ~H264DecompressionSession();
    H264DecompressionSession(const H264DecompressionSession&) = delete;
    H264DecompressionSession& operator=(const H264DecompressionSession&) = delete;

    // Decodes Annex B data (3- or 4-byte start codes, one or more slices of one picture). `output` gets each
    // picture, stamped with `timestampUs`. Returns 0 when at least one picture came out, else a negative code.
    int decode(const uint8_t* data, size_t size, qint64 timestampUs, const Output& output);

private:
    struct Context;
    explicit H264DecompressionSession(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
};

} // namespace lc
