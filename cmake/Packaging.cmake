# The Debian package (scripts/package): what `cmake --install` puts under the prefix, installed to /usr.
# Its dependencies come from the shared libraries: dpkg-shlibdeps reads those the programs link, and the
# libraries the program loads itself on first use (cmake/LazyLibraries.cmake, FFmpeg) are looked up here in
# the package database of the machine that builds it.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumacaster2)
set(CPACK_PACKAGE_VENDOR Vexa)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Work with an interactive flat panel on the same network")
set(CPACK_PACKAGE_DESCRIPTION
  "Lumacaster 2 connects this computer to an interactive flat panel (the board) on the same network: \
find and pair with a board, cast the screen, a window or the camera to it, view and touch the board's \
screen, share and download media, moderate the board, use the board's camera and microphone as a virtual \
camera and microphone in any meeting program, and test the network.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lumacaster2 developers")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LC_PROJECT_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The packages that own `libraries` (the files the library names lead to), each once.
function(lc_packages_owning out)
  find_program(LC_DPKG_QUERY dpkg-query)
  set(packages)
  if(LC_DPKG_QUERY)
    foreach(library ${ARGN})
      file(REAL_PATH ${library} file)
      execute_process(COMMAND ${LC_DPKG_QUERY} -S ${file}
        OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "No installed package owns ${file}, which the program loads at run time")
      endif()
      # "libavcodec59:amd64: /usr/lib/x86_64-linux-gnu/libavcodec.so.59.37.100"
      string(REGEX REPLACE "^([^:]+).*" "\\1" package "${owner}")
      list(APPEND packages ${package})
    endforeach()
    list(REMOVE_DUPLICATES packages)
  endif()
  set(${out} ${packages} PARENT_SCOPE)
endfunction()

get_property(loaded_libraries GLOBAL PROPERTY LC_LOADED_LIBRARIES)
lc_packages_owning(loaded_packages ${loaded_libraries} ${FFMPEG_LINK_LIBRARIES} ${AVFORMAT_LINK_LIBRARIES})
# What the pipelines are made of (webrtcbin and its DTLS, SRTP and ICE elements, the RTP payloaders, the
# encoders, PipeWire and PulseAudio sources): GStreamer's plugins, which nothing links.
set(runtime_packages ${loaded_packages}
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
  gstreamer1.0-libav gstreamer1.0-nice gstreamer1.0-pipewire)
list(JOIN runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The desktop services the program works with where they run: the sound server with its PulseAudio side
# (virtual speakers and microphone), Bonjour, the screen-cast portal, Wayland windows, the network test's ping.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "pipewire-pulse, wireplumber, avahi-daemon, xdg-desktop-portal, qt6-wayland, iputils-ping")

include(CPack)
