# The fuzz targets in `make test`: when clang with libFuzzer is found, the
# fuzz tree (fuzz/CMakeLists.txt) is built beside this one, in fuzz-tree/,
# and each target replays its kept corpus and its saved findings once under
# the sanitizers (-runs=0: no searching). Without clang nothing here is built
# and the rest of the build is the same.

find_program(PEELMARK_CLANG NAMES clang clang-14)
find_program(PEELMARK_CLANGXX NAMES clang++ clang++-14)
mark_as_advanced(PEELMARK_CLANG PEELMARK_CLANGXX)

if(PEELMARK_CLANGXX AND NOT DEFINED PEELMARK_LIBFUZZER_WORKS)
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/libfuzzer-probe)
  file(WRITE ${probe_dir}/probe.cpp
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
  execute_process(
      COMMAND ${PEELMARK_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(PEELMARK_LIBFUZZER_WORKS ON CACHE INTERNAL "clang links libFuzzer with the sanitizers")
  else()
    set(PEELMARK_LIBFUZZER_WORKS OFF CACHE INTERNAL "clang links libFuzzer with the sanitizers")
  endif()
endif()

if(NOT PEELMARK_CLANG OR NOT PEELMARK_CLANGXX OR NOT PEELMARK_LIBFUZZER_WORKS)
  message(STATUS "clang with libFuzzer not found: the fuzz targets are neither built nor replayed")
  return()
endif()

include(ExternalProject)
include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
set(PEELMARK_FUZZ_TREE ${CMAKE_BINARY_DIR}/fuzz-tree)
set(fuzz_args
    -DPEELMARK_FUZZ=ON
    -DCMAKE_BUILD_TYPE=Debug
    -DBUILD_TESTING=OFF
    -DCMAKE_C_COMPILER=${PEELMARK_CLANG}
    -DCMAKE_CXX_COMPILER=${PEELMARK_CLANGXX})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND fuzz_args -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                        -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
# Built with the main tree (and in its make's job slots); always looked at,
# since its sources are this tree's sources.
ExternalProject_Add(peelmark_fuzz_tree
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PEELMARK_FUZZ_TREE}
    CMAKE_ARGS ${fuzz_args}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")

foreach(name IN LISTS PEELMARK_FUZZ_TARGETS)
  set(inputs ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/findings/${name})
    list(APPEND inputs ${PROJECT_SOURCE_DIR}/fuzz/findings/${name})
  endif()
  # A failing input is written here, in the build tree, never beside the
  # corpus. The limits are generous: the replay checks correctness, not speed.
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-replay/${name})
  file(MAKE_DIRECTORY ${artifacts})
  add_test(NAME fuzz_replay_${name}
           COMMAND ${PEELMARK_FUZZ_TREE}/bin/${name}_fuzz -runs=0 -timeout=60 -rss_limit_mb=8192
                   -artifact_prefix=${artifacts}/ ${inputs}
           WORKING_DIRECTORY ${artifacts})
  set_tests_properties(fuzz_replay_${name} PROPERTIES
      LABELS fuzz
      TIMEOUT 600
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
