#include "app/mediaserver/VideoThumbnail.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QTransform>

#include <cmath>
#include <memory>
#include <type_traits>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace lc {
namespace {

// Frames read before giving up on a file whose first packets do not decode.
constexpr int kMostPackets = 512;

// libavformat, loaded on the first thumbnail rather than at start-up (it brings over a hundred libraries
// with it); the few functions read here, from the version the headers describe.
struct Containers {
    decltype(&::avformat_open_input) openInput = nullptr;
    decltype(&::avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&::av_find_best_stream) findBestStream = nullptr;
    decltype(&::av_read_frame) readFrame = nullptr;
    decltype(&::av_stream_get_side_data) streamSideData = nullptr;
    decltype(&::avformat_close_input) closeInput = nullptr;

    // Null when the library or one of its functions cannot be found.
    static const Containers* shared()
    {
        static const std::unique_ptr<const Containers> loaded = load();
        return loaded.get();
    }

private:
    static std::unique_ptr<const Containers> load()
    {
        const char* library = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
        // Kept loaded for the rest of the run, as a linked library would be.
        void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            LC_LOG_ERROR("[VideoThumbnail] cannot load {}: {}", library, ::dlerror());
            return nullptr;
        }
        auto containers = std::make_unique<Containers>();
        const auto find = [handle, library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function)
                LC_LOG_ERROR("[VideoThumbnail] {} has no {}", library, name);
            return function != nullptr;
        };
        if (!find(containers->openInput, "avformat_open_input")
            || !find(containers->findStreamInfo, "avformat_find_stream_info")
            || !find(containers->findBestStream, "av_find_best_stream") || !find(containers->readFrame, "av_read_frame")
            || !find(containers->streamSideData, "av_stream_get_side_data")
            || !find(containers->closeInput, "avformat_close_input"))
            return nullptr;
        return containers;
    }
};

struct FormatCloser {
    const Containers* containers;
    void operator()(AVFormatContext* context) const { containers->closeInput(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

QImage toImage(const AVFrame& frame)
{
    std::unique_ptr<SwsContext, ScaleFreer> scale(sws_getContext(frame.width, frame.height,
                                                                  static_cast<AVPixelFormat>(frame.format),
                                                                  frame.width, frame.height, AV_PIX_FMT_RGB32,
                                                                  SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return image;
}

// Clockwise degrees that make the stored picture upright.
double uprightRotation(const Containers& containers, const AVStream& stream)
{
    const uint8_t* matrix = containers.streamSideData(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isnan(counterClockwise) ? 0 : -counterClockwise;
}

} // namespace

QImage firstVideoFrame(const QString& path)
{
    const Containers* containers = Containers::shared();
    if (!containers)
        return {};
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* opened = nullptr;
    if (containers->openInput(&opened, name.constData(), nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened, FormatCloser{containers});
    if (containers->findStreamInfo(format.get(), nullptr) < 0)
        return {};
    const AVCodec* codec = nullptr;
    const int streamIndex = containers->findBestStream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return {};
    const AVStream& stream = *format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return {};

    QImage picture;
    bool draining = false;
    for (int read = 0; picture.isNull() && read < kMostPackets; ++read) {
        if (!draining) {
            const int got = containers->readFrame(format.get(), packet.get());
            if (got < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == streamIndex)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            picture = toImage(*frame);
        else if (draining && received != AVERROR(EAGAIN))
            break;
    }
    if (picture.isNull())
        return {};
    const double rotation = uprightRotation(*containers, stream);
    if (std::lround(rotation) % 360 != 0)
        picture = picture.transformed(QTransform().rotate(rotation));
    return picture;
}

} // namespace lc
