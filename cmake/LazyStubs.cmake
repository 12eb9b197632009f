# Writes the stubs of one library loaded on first use (see src/platform/foundation/LazyLibrary.h):
#
#   cmake -DLIBRARY=<path of the .so> -DSONAME=<soname> -DID=<C identifier> -DNM=<nm> -DOUTPUT=<file.c>
#         [-DMATCHING=<regex of the names that get stubs>] -P LazyStubs.cmake
#
# For each function the library exports, a hidden function of the same name that jumps through its slot
# once the slot is filled, and before that to a first entry that pushes the function's index and goes to
# the library's resolving entry. The output is C: the names and the descriptor, and the code as top-level
# assembly.

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} cannot read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")

set(names "")
foreach(line IN LISTS symbols)
  # "<address> <type> <name>[@[@]<version>]": functions are T (W when weak, i when chosen at load).
  if(line MATCHES "^[0-9a-f]+ [TWi] ([A-Za-z_][A-Za-z0-9_]*)")
    set(name ${CMAKE_MATCH_1})
    # The library's own start and end code: the program has its own of these names.
    if(NOT name STREQUAL "_init" AND NOT name STREQUAL "_fini" AND (NOT MATCHING OR name MATCHES "${MATCHING}"))
      list(APPEND names ${name})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} exports no functions")
endif()

set(slots "lc_lazy_slots_${ID}")
set(library "lc_lazy_library_${ID}")
set(c_names "")
set(c_offsets "")
set(code "")
set(index 0)
set(offset 0)
foreach(name IN LISTS names)
  # One text of all names, and where each starts: numbers, which the loader need not relocate at start
  # as it would a table of pointers.
  string(APPEND c_names "    \"${name}\\0\"\n")
  string(APPEND c_offsets "${offset},")
  string(LENGTH "${name}" length)
  math(EXPR offset "${offset} + ${length} + 1")
  # Each stub in a section named after it, as the compiler names a function's: the link keeps only those
  # called, and the list of the code run at rest can place those (see src/app/CMakeLists.txt).
  string(APPEND code
    "    \"    .pushsection .text.${name}, \\\"ax\\\", @progbits\\n\"\n"
    "    \"    .globl  ${name}\\n    .hidden ${name}\\n    .type   ${name}, @function\\n\"\n"
    "    \"${name}:\\n    movq    ${slots}+${index}*8(%rip), %r11\\n    testq   %r11, %r11\\n\"\n"
    "    \"    jz      .Lfirst_${index}\\n    jmp     *%r11\\n\"\n"
    "    \".Lfirst_${index}:\\n    pushq   $${index}\\n    jmp     .Lresolve\\n\"\n"
    "    \"    .popsection\\n\"\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.new "\
// Made by cmake/LazyStubs.cmake from ${LIBRARY}: do not edit.
// The ${count} functions of ${SONAME}, loaded on the first call of one of them.

#include \"platform/foundation/LazyLibrary.h\"

static const char names[] =
${c_names}    ;
static const unsigned offsets[] = {${c_offsets}};

extern void* ${slots}[];

struct LcLazyLibrary ${library} = {\"${SONAME}\", names, offsets, ${slots}, ${count}, 0};

// The slots are empty (zero) until the library is loaded, so that nothing of them is written at start.
// Each part in a section pushed and popped: the compiler goes on in the section it last chose.
__asm__(
    \"    .pushsection .bss\\n\"
    \"    .balign 8\\n\"
    \"    .globl  ${slots}\\n\"
    \"    .hidden ${slots}\\n\"
    \"${slots}:\\n\"
    \"    .zero   ${count}*8\\n\"
    \"    .popsection\\n\"
    \"    .pushsection .text.lc_lazy_resolve_${ID}, \\\"ax\\\", @progbits\\n\"
    \".Lresolve:\\n\"
    \"    leaq    ${library}(%rip), %r11\\n\"
    \"    jmp     lc_lazy_trampoline\\n\"
${code}    \"    .popsection\\n\");
")
# Rewritten only when it changes, so a rebuilt library with the same functions compiles nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
