# Compiler flags of the fuzz tree (PEELMARK_FUZZ=ON): every library it builds
# carries libFuzzer's coverage and the sanitizers. Undefined behaviour aborts
# like a crash, so libFuzzer keeps the input.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz tree needs clang: configure it with -DCMAKE_CXX_COMPILER=clang++")
endif()
# Optimised, with Qt's own assertions kept (Debug leaves QT_NO_DEBUG unset):
# an index out of a QString's range aborts.
set(CMAKE_C_FLAGS_DEBUG "-O2 -g")
set(CMAKE_CXX_FLAGS_DEBUG "-O2 -g")
if(PEELMARK_FUZZ_COVERAGE)
  add_compile_options(-fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate -fcoverage-mapping)
else()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
