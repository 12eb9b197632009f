#include "platform/media/AACAudioConverter.h"

#include "platform/foundation/Log.h"

#include "platform/media/FFmpeg.h"

#include <array>
#include <cstring>

namespace lc {
namespace {

constexpr std::array<int, 13> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                              22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kObjectTypeAacLc = 2;

int sampleRateIndex(int rate)
{
    for (size_t i = 0; i < kSampleRates.size(); ++i)
        if (kSampleRates[i] == rate)
            return static_cast<int>(i);
    return -1;
}

} // namespace

struct AACAudioConverter::Context {
    explicit Context(const FFmpeg& library) : ffmpeg(library) {}

    const FFmpeg& ffmpeg;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* mixer = nullptr; // only for streams that are neither mono nor stereo, or change rate
    AVChannelLayout mixerLayout{};
    int mixerRate = 0;
    int mixerFormat = -1;

    ~Context()
    {
        ffmpeg.swr_free(&mixer);
        ffmpeg.av_channel_layout_uninit(&mixerLayout);
        ffmpeg.av_frame_free(&frame);
        ffmpeg.av_packet_free(&packet);
        ffmpeg.avcodec_free_context(&codec);
    }
};

AACAudioConverter::AACAudioConverter(int sampleRate, int channels, std::unique_ptr<Context> context)
    : context_(std::move(context)), sampleRate_(sampleRate), channels_(channels)
{
}

AACAudioConverter::~AACAudioConverter() = default;

std::unique_ptr<AACAudioConverter> AACAudioConverter::create(int sampleRate, int channels, int* status)
{
    auto fail = [status](int code) {
        if (status)
            *status = code;
        return nullptr;
    };
    const int rateIndex = sampleRateIndex(sampleRate);
    if (rateIndex < 0 || channels < 1 || channels > 6)
        return fail(AVERROR(EINVAL));
    const FFmpeg* ffmpeg = FFmpeg::shared();
    if (!ffmpeg)
        return fail(AVERROR_DECODER_NOT_FOUND);
    const AVCodec* decoder = ffmpeg->avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!decoder)
        return fail(AVERROR_DECODER_NOT_FOUND);
    auto context = std::make_unique<Context>(*ffmpeg);
    context->codec = ffmpeg->avcodec_alloc_context3(decoder);
    context->packet = ffmpeg->av_packet_alloc();
    context->frame = ffmpeg->av_frame_alloc();
    if (!context->codec || !context->packet || !context->frame)
        return fail(AVERROR(ENOMEM));

    // AudioSpecificConfig: object type (5 bits), rate index (4), channel configuration (4), 3 zero bits.
    context->codec->extradata = static_cast<uint8_t*>(ffmpeg->av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->codec->extradata)
        return fail(AVERROR(ENOMEM));
    context->codec->extradata[0] = static_cast<uint8_t>((kObjectTypeAacLc << 3) | (rateIndex >> 1));
    context->codec->extradata[1] = static_cast<uint8_t>(((rateIndex & 1) << 7) | (channels << 3));
    context->codec->extradata_size = 2;
    context->codec->sample_rate = sampleRate;
    ffmpeg->av_channel_layout_default(&context->codec->ch_layout, channels);
    const int opened = ffmpeg->avcodec_open2(context->codec, decoder, nullptr);
    if (opened < 0)
        return fail(opened);
    if (status)
        *status = 0;
    return std::unique_ptr<AACAudioConverter>(new AACAudioConverter(sampleRate, channels, std::move(context)));
}

int AACAudioConverter::convert(const uint8_t* data, size_t size, std::vector<float>& stereo)
{
    Context& c = *context_;
    const FFmpeg& ffmpeg = c.ffmpeg;
    if (size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return AVERROR(EINVAL);
    int status = ffmpeg.av_new_packet(c.packet, static_cast<int>(size));
    if (status < 0)
        return status;
    std::memcpy(c.packet->data, data, size);
    status = ffmpeg.avcodec_send_packet(c.codec, c.packet);
    ffmpeg.av_packet_unref(c.packet);
    if (status < 0)
        return status;

    for (;;) {
        status = ffmpeg.avcodec_receive_frame(c.codec, c.frame);
        if (status == AVERROR(EAGAIN))
            return 0;
        if (status < 0)
            return status;
        AVFrame* frame = c.frame;
        const int frames = frame->nb_samples;
        const int inChannels = frame->ch_layout.nb_channels;
        const bool planarFloat = frame->format == AV_SAMPLE_FMT_FLTP;
        if (planarFloat && frame->sample_rate == sampleRate_ && (inChannels == 1 || inChannels == 2)) {
            const auto* left = reinterpret_cast<const float*>(frame->extended_data[0]);
            const auto* right = reinterpret_cast<const float*>(frame->extended_data[inChannels - 1]);
            const size_t base = stereo.size();
            stereo.resize(base + 2 * static_cast<size_t>(frames));
            for (int i = 0; i < frames; ++i) {
                stereo[base + 2 * i] = left[i];
                stereo[base + 2 * i + 1] = right[i];
            }
        } else {
            // Other layouts (and a decoder that changed its rate, as with implicit SBR) go through the mixer.
            if (!c.mixer || ffmpeg.av_channel_layout_compare(&c.mixerLayout, &frame->ch_layout) != 0
                || c.mixerRate != frame->sample_rate || c.mixerFormat != frame->format) {
                ffmpeg.swr_free(&c.mixer);
                ffmpeg.av_channel_layout_uninit(&c.mixerLayout);
                AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
                if (ffmpeg.swr_alloc_set_opts2(&c.mixer, &out, AV_SAMPLE_FMT_FLT, sampleRate_, &frame->ch_layout,
                                               static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                               nullptr)
                        < 0
                    || ffmpeg.swr_init(c.mixer) < 0) {
                    ffmpeg.swr_free(&c.mixer);
                    ffmpeg.av_frame_unref(frame);
                    return AVERROR(EINVAL);
                }
                ffmpeg.av_channel_layout_copy(&c.mixerLayout, &frame->ch_layout);
                c.mixerRate = frame->sample_rate;
                c.mixerFormat = frame->format;
            }
            const int capacity = ffmpeg.swr_get_out_samples(c.mixer, frames);
            if (capacity > 0) {
                const size_t base = stereo.size();
                stereo.resize(base + 2 * static_cast<size_t>(capacity));
                auto* out = reinterpret_cast<uint8_t*>(stereo.data() + base);
                const int produced = ffmpeg.swr_convert(c.mixer, &out, capacity,
                                                        const_cast<const uint8_t**>(frame->extended_data), frames);
                stereo.resize(base + 2 * static_cast<size_t>(produced > 0 ? produced : 0));
            }
        }
        ffmpeg.av_frame_unref(frame);
    }
}

} // namespace lc
