# lc_set_warnings(target): the project's warning level, errors in CI.
function(lc_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LC_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# lc_glob_sources(var dir): every C++ source and header below dir, picked up again on each build.
function(lc_glob_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.c")
  set(${var} ${found} PARENT_SCOPE)
endfunction()
