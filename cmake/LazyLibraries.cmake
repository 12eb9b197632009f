# Libraries the program loads on the first call of one of their functions instead of linking them (see
# src/platform/foundation/LazyLibrary.h): the loader then neither maps nor relocates them, nor all they
# need, before the first window.
#
# lc_add_lazy_library(<target> PACKAGE <imported target> SONAMES <soname>... [MATCHING <regex>])
#
# <target> is a static library of the stubs of each named library, made from the library found on this
# machine, with the headers and compile options of <imported target>. A layer links it instead of the
# package; only the stubs of the libraries its code calls end up in a program. With MATCHING, only the
# functions whose (mangled) names match get stubs: a C++ library also exports the instances of the
# standard templates it uses, which the program makes for itself and must keep calling directly.

function(lc_add_lazy_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;MATCHING" "SONAMES")
  set(sources "")
  foreach(soname ${arg_SONAMES})
    string(MAKE_C_IDENTIFIER ${soname} id)
    find_library(LC_LAZY_${id} NAMES ${soname} REQUIRED)
    # Nothing records it as needed: the package names it (cmake/Packaging.cmake).
    set_property(GLOBAL APPEND PROPERTY LC_LOADED_LIBRARIES ${LC_LAZY_${id}})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/lazy/${id}.c)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=${LC_LAZY_${id}} -DSONAME=${soname} -DID=${id} -DNM=${CMAKE_NM}
              -DOUTPUT=${output} "-DMATCHING=${arg_MATCHING}" -P ${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake
      DEPENDS ${LC_LAZY_${id}} ${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake
      COMMENT "Stubs of ${soname}" VERBATIM)
    list(APPEND sources ${output})
  endforeach()
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${target} PUBLIC lc_foundation ${CMAKE_DL_LIBS})
  target_include_directories(${target} SYSTEM INTERFACE
    $<TARGET_PROPERTY:${arg_PACKAGE},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} INTERFACE $<TARGET_PROPERTY:${arg_PACKAGE},INTERFACE_COMPILE_OPTIONS>)
endfunction()
