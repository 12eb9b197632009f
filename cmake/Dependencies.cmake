# Every third-party library the project uses, found once here and exposed as imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets DBus Svg Test)
find_package(spdlog REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(GST REQUIRED IMPORTED_TARGET
  gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0 gstreamer-audio-1.0
  gstreamer-webrtc-1.0 gstreamer-sdp-1.0 gstreamer-pbutils-1.0)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavcodec libavutil libswscale libswresample)
pkg_check_modules(AVFORMAT REQUIRED libavformat)
# The program links none of FFmpeg: platform/media/FFmpeg.h loads the libraries on first use, since linked,
# they and the fifty-odd libraries they need would be loaded and relocated before the first window. Its
# code sees the headers only; PkgConfig::FFMPEG is for benchmarks and fuzzers that call FFmpeg themselves.
add_library(lc_ffmpeg_headers INTERFACE)
target_include_directories(lc_ffmpeg_headers INTERFACE ${FFMPEG_INCLUDE_DIRS} ${AVFORMAT_INCLUDE_DIRS})
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xcomposite xrandr xfixes xtst xi xdamage xres)
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
# The program loads GStreamer (with GObject), PipeWire, PulseAudio, libzip and the X extension libraries on
# first use (cmake/LazyLibraries.cmake, in src/platform), and links only GLib (Qt needs it anyway) and
# libX11 of them. The packages' targets are for the programs beside the application that call them
# themselves: the audio host, the tests' helpers and the benchmarks.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

if(LC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LC_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
