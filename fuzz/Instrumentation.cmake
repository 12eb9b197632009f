# Included by the top level before src/ when LC_BUILD_FUZZERS is on: every layer is compiled with libFuzzer's
# coverage hooks, AddressSanitizer and UndefinedBehaviorSanitizer, so a fault anywhere below a fuzz target
# stops the run at the faulty line. UBSan does not recover: a finding is a crash with an input to keep.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LC_BUILD_FUZZERS needs clang (configure with -DCMAKE_CXX_COMPILER=clang++); "
                      "scripts/fuzz does that")
endif()
set(LC_SANITIZERS address,undefined)
add_compile_options(-fsanitize=${LC_SANITIZERS},fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${LC_SANITIZERS})
# Line tables are enough for symbolized reports and build much faster than full debug information;
# NDEBUG stays off so that assertions keep checking.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -gline-tables-only")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -gline-tables-only")
