# The layers of the program, each a target that sees only the headers of the layers below it.
#
# lc_add_layer(<target> DIR <folder below src/> [DEPENDS <layers>...] [LIBS <libraries>...]
#              [PRIVATE_LIBS <libraries>...])
#
# Every target gets its own include tree in the build folder holding one link, <folder> -> src/<folder>,
# and passes that tree on to the targets that link it. A file can therefore include "app/core/X.h" only
# when app/core is its own folder or the folder of a layer it depends on, directly or through others: an
# include that reaches upwards or sideways is "file not found" at compile time. There is no include path
# to src/ itself.

set(LC_INCLUDE_TREES ${PROJECT_BINARY_DIR}/include)

function(lc_layer_include_tree target dir out)
  set(tree ${LC_INCLUDE_TREES}/${target})
  get_filename_component(parent ${tree}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${tree}/${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${dir} ${tree}/${dir} SYMBOLIC)
  endif()
  set(${out} ${tree} PARENT_SCOPE)
endfunction()

function(lc_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR" "DEPENDS;LIBS;PRIVATE_LIBS;EXCLUDE")
  lc_glob_sources(sources ${PROJECT_SOURCE_DIR}/src/${arg_DIR})
  foreach(pattern ${arg_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  lc_layer_include_tree(${target} ${arg_DIR} tree)
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${tree})
    target_link_libraries(${target} PUBLIC ${arg_DEPENDS} ${arg_LIBS} PRIVATE ${arg_PRIVATE_LIBS})
    lc_set_warnings(${target})
  else()
    add_library(${target} INTERFACE ${sources})
    target_include_directories(${target} INTERFACE ${tree})
    target_link_libraries(${target} INTERFACE ${arg_DEPENDS} ${arg_LIBS})
  endif()
endfunction()
