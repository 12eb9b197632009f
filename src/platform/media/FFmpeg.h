#pragma once

// FFmpeg's libraries, loaded on first use instead of linked. Linked, they bring some fifty-five other
// libraries (every codec libavcodec was built with, and theirs), which the loader would map and relocate
// before the first window; loaded here, they cost that only when a picture or a sound is first encoded,
// decoded or scaled. The functions keep their C names: `ffmpeg->avcodec_open2(...)`.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The functions read from each library.
#define LC_FFMPEG_AVUTIL(F)                                                                                           \
    F(av_buffer_create)                                                                                               \
    F(av_channel_layout_compare)                                                                                      \
    F(av_channel_layout_copy)                                                                                         \
    F(av_channel_layout_default)                                                                                      \
    F(av_channel_layout_uninit)                                                                                       \
    F(av_display_rotation_get)                                                                                        \
    F(av_frame_alloc)                                                                                                 \
    F(av_frame_clone)                                                                                                 \
    F(av_frame_free)                                                                                                  \
    F(av_frame_get_buffer)                                                                                            \
    F(av_frame_unref)                                                                                                 \
    F(av_mallocz)                                                                                                     \
    F(av_opt_set)                                                                                                     \
    F(av_opt_set_int)
#define LC_FFMPEG_AVCODEC(F)                                                                                          \
    F(av_new_packet)                                                                                                  \
    F(av_packet_alloc)                                                                                                \
    F(av_packet_free)                                                                                                 \
    F(av_packet_unref)                                                                                                \
    F(avcodec_alloc_context3)                                                                                         \
    F(avcodec_find_decoder)                                                                                           \
    F(avcodec_find_encoder_by_name)                                                                                   \
    F(avcodec_free_context)                                                                                           \
    F(avcodec_open2)                                                                                                  \
    F(avcodec_parameters_to_context)                                                                                  \
    F(avcodec_receive_frame)                                                                                          \
    F(avcodec_receive_packet)                                                                                         \
    F(avcodec_send_frame)                                                                                             \
    F(avcodec_send_packet)
#define LC_FFMPEG_SWSCALE(F)                                                                                          \
    F(sws_alloc_context)                                                                                              \
    F(sws_freeContext)                                                                                                \
    F(sws_getCachedContext)                                                                                           \
    F(sws_getCoefficients)                                                                                            \
    F(sws_getContext)                                                                                                 \
    F(sws_init_context)                                                                                               \
    F(sws_scale)                                                                                                      \
    F(sws_scale_frame)                                                                                                \
    F(sws_setColorspaceDetails)
#define LC_FFMPEG_SWRESAMPLE(F)                                                                                       \
    F(swr_alloc_set_opts2)                                                                                            \
    F(swr_convert)                                                                                                    \
    F(swr_free)                                                                                                       \
    F(swr_get_out_samples)                                                                                            \
    F(swr_init)
#define LC_FFMPEG_AVFORMAT(F)                                                                                         \
    F(av_find_best_stream)                                                                                            \
    F(av_read_frame)                                                                                                  \
    F(av_stream_get_side_data)                                                                                        \
    F(avformat_close_input)                                                                                           \
    F(avformat_find_stream_info)                                                                                      \
    F(avformat_open_input)

#define LC_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;

namespace lc {

// libavutil, libavcodec, libswscale and libswresample: what encoding, decoding, scaling and resampling use.
struct FFmpeg {
    LC_FFMPEG_AVUTIL(LC_FFMPEG_POINTER)
    LC_FFMPEG_AVCODEC(LC_FFMPEG_POINTER)
    LC_FFMPEG_SWSCALE(LC_FFMPEG_POINTER)
    LC_FFMPEG_SWRESAMPLE(LC_FFMPEG_POINTER)

    // Loaded on the first call, then kept for the rest of the run; null (and logged once) when a library or
    // one of its functions cannot be found, and then every caller fails the way it fails on a codec error.
    static const FFmpeg* shared();
};

// libavformat, loaded on its own and only when a container file is read (it adds some forty libraries of
// its own): the functions the first frame of a video file needs.
struct FFmpegContainers {
    LC_FFMPEG_AVFORMAT(LC_FFMPEG_POINTER)

    // As FFmpeg::shared(), and null too when FFmpeg::shared() is.
    static const FFmpegContainers* shared();
};

} // namespace lc

#undef LC_FFMPEG_POINTER
